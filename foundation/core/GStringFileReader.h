#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

class GBin2TextStream;
class GEncoding;
class GStringTable;

// Parses a string file: tables of numbered texts, one language each, with
// comments and conditional sections. Hands every table header and entry to
// virtual operations; the content is never rejected.
class GStringFileReaderBase {
public:
    explicit GStringFileReaderBase(const GPathName& inFile);
    virtual ~GStringFileReaderBase();
    GStringFileReaderBase(const GStringFileReaderBase&) = delete;
    GStringFileReaderBase& operator=(const GStringFileReaderBase&) = delete;

    // Reads the whole file from its start; file errors pass through.
    void Parse();
    // The language of the last table header read.
    const GString& GetLanguage() const { return mLanguage; }
    // The encoding the last table header named; null when it named none.
    GEncoding* GetEncoding() const { return mEncoding; }

protected:
    virtual void AddPlatformSymbols();
    virtual void NormalizeLanguage();
    // For every word inside a table other than "String": true when the word was
    // handled and the table goes on.
    virtual bool SkipComment(const GString& inWord, GBin2TextStream& ioStream);
    virtual bool HandleOtherDirective(const GString& inWord, GBin2TextStream& ioStream);
    virtual bool HandleConditional(const GString& inWord, GBin2TextStream& ioStream);
    virtual void BeginFile();
    virtual void EndFile();
    virtual void BeginTable();
    virtual void AddString(int32 inID, const GString& inText) = 0;

    // Skips up to the "#endif" that closes the current section.
    void SkipConditionalBlock(GBin2TextStream& ioStream);
    bool IsSymbolDefined(const GString& inSymbol) const;

    GPathName mFile;
    GTable<GString> mSymbols;
    GString mLanguage;
    GEncoding* mEncoding = nullptr;

private:
    void ReadHeader(GBin2TextStream& ioStream);
    // False at the end of the file.
    bool ReadTable(GBin2TextStream& ioStream);
    GString ReadEntryText(GBin2TextStream& ioStream);
    bool SkipBlockComment(GBin2TextStream& ioStream);
};

// Stores the entries in the process-wide string tables.
class GStringFileReader : public GStringFileReaderBase {
public:
    explicit GStringFileReader(const GPathName& inFile);
    ~GStringFileReader() override;

protected:
    void BeginTable() override;
    void AddString(int32 inID, const GString& inText) override;

private:
    GStringTable* mTable = nullptr;
};
