#include "platform/ipworks/ftp/FtpListingParser.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace IPWorksKit {

namespace {

struct Word {
    std::size_t start;
    std::size_t end;
};

std::vector<Word> Words(const std::string& inLine)
{
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < inLine.size()) {
        while (i < inLine.size() && inLine[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < inLine.size() && inLine[i] != ' ')
            ++i;
        if (i > start)
            words.push_back({start, i});
    }
    return words;
}

std::string Text(const std::string& inLine, const Word& inWord)
{
    return inLine.substr(inWord.start, inWord.end - inWord.start);
}

bool AllDigits(const std::string& inText)
{
    if (inText.empty())
        return false;
    for (char c : inText) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

int64_t ToSize(const std::string& inText)
{
    return AllDigits(inText) && inText.size() < 19 ? std::stoll(inText) : 0;
}

bool IsMonth(const std::string& inText)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (inText.size() < 3)
        return false;
    for (const char* month : kMonths) {
        if (strncasecmp(inText.c_str(), month, 3) == 0)
            return true;
    }
    return false;
}

// "hh:mm" or a year.
bool IsClockOrYear(const std::string& inText)
{
    if (AllDigits(inText))
        return inText.size() == 4;
    const std::size_t colon = inText.find(':');
    return colon != std::string::npos && AllDigits(inText.substr(0, colon))
           && AllDigits(inText.substr(colon + 1));
}

// The rest of the line after a word and the one blank that separates the name from it.
std::string After(const std::string& inLine, const Word& inWord)
{
    const std::size_t start = inWord.end + 1;
    return start < inLine.size() ? inLine.substr(start) : std::string();
}

// "drwxr-xr-x 2 owner group 4096 Jan 5 12:00 name": the date is the month word followed by a
// day and a clock or year; the size is the word before it (owner or group may be missing).
bool ParseUnix(const std::string& inLine, const std::vector<Word>& inWords, FtpListingEntry& outEntry)
{
    for (std::size_t i = 2; i + 3 < inWords.size(); ++i) {
        if (!IsMonth(Text(inLine, inWords[i])) || !AllDigits(Text(inLine, inWords[i + 1]))
            || !IsClockOrYear(Text(inLine, inWords[i + 2])))
            continue;
        const char type = inLine[inWords[0].start];
        outEntry.isFolder = type == 'd' || type == 'D';
        outEntry.size = ToSize(Text(inLine, inWords[i - 1]));
        outEntry.time = Text(inLine, inWords[i]) + " " + Text(inLine, inWords[i + 1]) + " "
                        + Text(inLine, inWords[i + 2]);
        outEntry.name = After(inLine, inWords[i + 2]);
        if (type == 'l') {
            const std::size_t arrow = outEntry.name.find(" -> ");
            if (arrow != std::string::npos)
                outEntry.name.erase(arrow);
        }
        return !outEntry.name.empty();
    }
    return false;
}

// "01-05-24  03:45PM       <DIR>          name" or "... 1234 name".
bool ParseWindows(const std::string& inLine, const std::vector<Word>& inWords, FtpListingEntry& outEntry)
{
    if (inWords.size() < 4)
        return false;
    const std::string date = Text(inLine, inWords[0]);
    const std::string clock = Text(inLine, inWords[1]);
    const std::string third = Text(inLine, inWords[2]);
    if (date.find('-') == std::string::npos || clock.find(':') == std::string::npos
        || !std::isdigit(static_cast<unsigned char>(date[0])))
        return false;
    if (third == "<DIR>")
        outEntry.isFolder = true;
    else if (AllDigits(third))
        outEntry.size = ToSize(third);
    else
        return false;
    outEntry.time = date + " " + clock;
    std::size_t start = inWords[2].end;
    while (start < inLine.size() && inLine[start] == ' ')
        ++start;
    outEntry.name = inLine.substr(start);
    return !outEntry.name.empty();
}

// "type=file;size=12;modify=20240105120000; name"
bool ParseMachine(const std::string& inLine, FtpListingEntry& outEntry)
{
    const std::size_t blank = inLine.find(' ');
    if (blank == std::string::npos)
        return false;
    outEntry.name = inLine.substr(blank + 1);
    std::size_t start = 0;
    while (start < blank) {
        std::size_t end = inLine.find(';', start);
        if (end == std::string::npos || end > blank)
            end = blank;
        const std::string fact = inLine.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = fact.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = fact.substr(0, equals);
        const std::string value = fact.substr(equals + 1);
        if (strcasecmp(name.c_str(), "type") == 0)
            outEntry.isFolder = strcasecmp(value.c_str(), "dir") == 0
                                || strcasecmp(value.c_str(), "cdir") == 0
                                || strcasecmp(value.c_str(), "pdir") == 0;
        else if (strcasecmp(name.c_str(), "size") == 0)
            outEntry.size = ToSize(value);
        else if (strcasecmp(name.c_str(), "modify") == 0)
            outEntry.time = value;
    }
    return !outEntry.name.empty();
}

}  // namespace

bool ParseFtpListingLine(FtpListingKind inKind, const std::string& inLine, FtpListingEntry& outEntry)
{
    outEntry = FtpListingEntry();
    outEntry.raw = inLine;
    if (inKind == FtpListingKind::kNames) {
        outEntry.name = inLine;
        return !inLine.empty();
    }
    if (inKind == FtpListingKind::kMachine)
        return ParseMachine(inLine, outEntry);
    const std::vector<Word> words = Words(inLine);
    if (words.size() == 2 && Text(inLine, words[0]) == "total" && AllDigits(Text(inLine, words[1])))
        return false;
    if (ParseUnix(inLine, words, outEntry) || ParseWindows(inLine, words, outEntry))
        return true;
    // A line in no known form still counts as an entry, named by the whole line.
    outEntry = FtpListingEntry();
    outEntry.raw = inLine;
    outEntry.name = inLine;
    return !inLine.empty();
}

}  // namespace IPWorksKit
