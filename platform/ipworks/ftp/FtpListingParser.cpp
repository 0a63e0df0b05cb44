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

bool AllLetters(const std::string& inText)
{
    for (char c : inText) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    }
    return !inText.empty();
}

// "Mar" or "March", in any case.
bool IsMonth(const std::string& inText)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (inText.size() < 3 || !AllLetters(inText))
        return false;
    for (const char* month : kMonths) {
        if (strncasecmp(inText.c_str(), month, 3) == 0)
            return true;
    }
    return false;
}

// Digits separated by inSeparator into inParts numbers of at most inDigits each ("3/7/2022").
bool IsNumbers(const std::string& inText, char inSeparator, int inParts, std::size_t inDigits)
{
    std::size_t start = 0;
    for (int part = 0; part < inParts; ++part) {
        const std::size_t end = part + 1 < inParts ? inText.find(inSeparator, start) : inText.size();
        if (end == std::string::npos || end - start > inDigits
            || !AllDigits(inText.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

// "hh:mm" or "hh:mm:ss".
bool IsClock(const std::string& inText)
{
    return IsNumbers(inText, ':', 2, 2) || IsNumbers(inText, ':', 3, 2);
}

// "hh:mm" or a year, as "ls" writes them.
bool IsClockOrYear(const std::string& inText)
{
    if (AllDigits(inText))
        return inText.size() == 4;
    const std::size_t colon = inText.find(':');
    return colon != std::string::npos && AllDigits(inText.substr(0, colon))
           && AllDigits(inText.substr(colon + 1));
}

bool IsMarker(const std::string& inText)
{
    return strcasecmp(inText.c_str(), "AM") == 0 || strcasecmp(inText.c_str(), "PM") == 0;
}

// The text without its last character when that is a comma, else empty.
std::string BeforeComma(const std::string& inText)
{
    return !inText.empty() && inText.back() == ',' ? inText.substr(0, inText.size() - 1) : std::string();
}

// One word of a date, by its letter in a date shape.
bool IsDateWord(char inKind, const std::string& inText)
{
    switch (inKind) {
    case 'M':  // month name
        return IsMonth(inText);
    case 'm':  // month name and comma
        return IsMonth(BeforeComma(inText));
    case 'D':  // day
        return inText.size() <= 2 && AllDigits(inText);
    case 'd':  // day and comma
        return IsDateWord('D', BeforeComma(inText));
    case 'T':  // a clock or a year
        return IsClockOrYear(inText);
    case 'Y':  // year
        return inText.size() == 4 && AllDigits(inText);
    case 'y':  // year and comma
        return IsDateWord('Y', BeforeComma(inText));
    case 'C':
        return IsClock(inText);
    case 'P':
        return IsMarker(inText);
    case 'S':  // M/d/yyyy
        return IsNumbers(inText, '/', 3, 4);
    case 's':  // M/d/yyyy and comma
        return IsDateWord('S', BeforeComma(inText));
    case 'H':  // MM-dd-yy
        return IsNumbers(inText, '-', 3, 2);
    case 'c':  // hh:mm and AM or PM
        return inText.size() > 2 && IsClock(inText.substr(0, inText.size() - 2))
               && IsMarker(inText.substr(inText.size() - 2));
    default:
        return false;
    }
}

// The forms of the listing dates a LIST line may be written in, a letter per word (IsDateWord).
// The form of "ls" ("Mar 7 10:11", "Mar 7 2022") comes first, as before; the others longest first,
// so that a clock after a date belongs to the date.
const char* const kDateShapes[] = {"MDT", "DmYC", "DMyC", "DMYC", "MdYC", "MDyC", "MDYC", "sCP",
                                   "SCP", "DmY",  "DMY",  "MdY",  "sC",   "SC",   "Hc",   "S"};

// The number of words of a date at inFirst, or 0.
std::size_t DateWords(const std::string& inLine, const std::vector<Word>& inWords, std::size_t inFirst)
{
    for (const char* shape : kDateShapes) {
        const std::size_t count = std::strlen(shape);
        // A name must follow.
        if (inFirst + count >= inWords.size())
            continue;
        std::size_t matched = 0;
        while (matched < count && IsDateWord(shape[matched], Text(inLine, inWords[inFirst + matched])))
            ++matched;
        if (matched == count)
            return count;
    }
    return 0;
}

// "drwxr-xr-x", "-rw-r--r--" (an ACL mark may follow).
bool IsPermissions(const std::string& inText)
{
    return inText.size() >= 10 && std::strchr("-bcdDlps", inText[0]) != nullptr
           && inText.find_first_not_of("rwxsStTlL-", 1) >= 10;
}

// The rest of the line after a word and the one blank that separates the name from it.
std::string After(const std::string& inLine, const Word& inWord)
{
    const std::size_t start = inWord.end + 1;
    return start < inLine.size() ? inLine.substr(start) : std::string();
}

// "drwxr-xr-x 2 owner group 4096 Jan 5 12:00 name": the folder flag is the permissions' type; the
// date is in one of the forms of kDateShapes and the size is the word before it (owner or group may
// be missing). Without a date in a known form the line keeps its folder flag, and false.
bool ParseUnix(const std::string& inLine, const std::vector<Word>& inWords, FtpListingEntry& outEntry)
{
    if (inWords.empty() || !IsPermissions(Text(inLine, inWords[0])))
        return false;
    const char type = inLine[inWords[0].start];
    outEntry.isFolder = type == 'd' || type == 'D';
    for (std::size_t i = 2; i < inWords.size(); ++i) {
        const std::size_t count = AllDigits(Text(inLine, inWords[i - 1])) ? DateWords(inLine, inWords, i) : 0;
        if (count == 0)
            continue;
        outEntry.size = ToSize(Text(inLine, inWords[i - 1]));
        for (std::size_t k = i; k < i + count; ++k)
            outEntry.time += (k > i ? " " : "") + Text(inLine, inWords[k]);
        outEntry.name = After(inLine, inWords[i + count - 1]);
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
    // A line in no known form still counts as an entry, named by the whole line; a Unix line keeps
    // the folder flag of its permissions.
    const bool isFolder = outEntry.isFolder;
    outEntry = FtpListingEntry();
    outEntry.raw = inLine;
    outEntry.name = inLine;
    outEntry.isFolder = isFolder;
    return !inLine.empty();
}

}  // namespace IPWorksKit
