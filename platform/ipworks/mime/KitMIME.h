#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"
#include "platform/ipworks/mime/KitMimeHeaders.h"
#include "platform/ipworks/mime/KitPartFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace IPWorksKit {

// The kit's MIME decoder: takes apart a multipart message (multipart/form-data above all) kept
// in a file, streaming it in fixed-size reads. The message's header fields come from the header
// properties, or, when none are set, from the header lines at the start of the file.
//
// Parts that carry a file name, and parts that outgrow what is kept in memory, are decoded into
// files of a private folder (mode 0700) under the "TempFilePath" setting's folder (the
// temporary folder when empty), each created exclusively with mode 0600. The folder and its
// files go with the next decode and with the component.
//
// Part properties: name and file name from Content-Disposition, the disposition itself (10),
// Content-Type (11), Content-Transfer-Encoding (13), the part's header lines (14), the charset
// parameter of its Content-Type (19), its size (22), its decoded file (15, empty for a part kept
// in memory) and its content as text (16). The content travels as it came: form parts carry no
// transfer encoding.
class MIMEComponent : public Component {
public:
    explicit MIMEComponent(const ComponentSetup& inSetup);
    ~MIMEComponent() override;

    static const ComponentTable<MIMEComponent>& Table();

    // Parts up to this size stay in memory, larger ones go to a file.
    static constexpr std::size_t kMemoryPartLimit = 64 * 1024;
    // The largest content property 16 hands out; a larger part is read from its file.
    static constexpr int64_t kTextPartLimit = 1024 * 1024;

private:
    struct Part;
    class Collector;

    int SetHeaderCount(int inCount);
    int SetHeaderText(int inIndex, const std::string& inText, bool inIsName);
    PropertyValue GetHeaderText(int inIndex, bool inIsName);
    PropertyValue GetPartText(int inIndex);
    // Reads a part property; an index out of range fails and reads empty.
    template <class Read>
    PropertyValue ReadPart(int inIndex, Read inRead);

    int Decode();
    void ClearParts();

    Mime::HeaderFields mHeaders;
    std::string mMessagePath;
    std::string mTempFilePath;
    std::vector<Part> mParts;
    Mime::PartFolder mFolder;
};

}  // namespace IPWorksKit
