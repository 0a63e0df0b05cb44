#pragma once

#include "foundation/core/GProgressor.h"
#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"

#include <string>
#include <vector>

// A foundation text from UTF-8 bytes.
inline GString U(const std::string& inUtf8)
{
    return GString(inUtf8.c_str(), GUTF8Encoding::GetDefault(), true);
}

// Keeps every value a send gives the progress.
class SendProgressRecorder : public GProgressor {
public:
    std::vector<int64> values;

protected:
    void OnValueChanged() override { values.push_back(GetValue()); }
};
