#pragma once

// OAuth 2 authorization over the kit's OAuth component. The token operations come with the
// OAuth 2 client itself; the factory already hands the interface out.
class GNOAuth2Imp {
public:
    GNOAuth2Imp() = default;
    virtual ~GNOAuth2Imp() = default;
    GNOAuth2Imp(const GNOAuth2Imp&) = delete;
    GNOAuth2Imp& operator=(const GNOAuth2Imp&) = delete;
};
