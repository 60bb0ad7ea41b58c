// Every Japanese text pair in the module's sources, VRK_JP(text, bytes), must
// hold Shift-JIS bytes that decode (code page 932) to its readable text.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One VRK_JP use: its file and line, then the readable literal and the byte literal, both after
// escape decoding and held as raw bytes.
struct Pair {
    std::string where; // file:line
    std::string text;  // UTF-8
    std::string bytes; // Shift-JIS
};

// Reads a C string literal starting at the opening quote at `pos`; decodes
// \xNN, octal and the simple escapes. Leaves `pos` after the closing quote.
bool readLiteral(const std::string &src, size_t &pos, std::string &out)
{
    // Fails without moving pos when no opening quote is there.
    if (pos >= src.size() || src[pos] != '"') return false;
    out.clear();
    for (++pos; pos < src.size(); ++pos) {
        char c = src[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // A raw newline means the literal is not closed on its line, so the use is rejected rather
        // than read across lines.
        if (c == '\n') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= src.size()) return false;
        c = src[pos];
        if (c == 'x') {
            size_t digits = 0;
            unsigned value = 0;
            // Takes every following hex digit, as C does. In "\x83\x6F" the backslash ends the
            // first run, giving 0x83 and then 0x6F. A value over 0xFF, such as \x100, fails at the
            // next check.
            while (pos + 1 < src.size() && isxdigit((unsigned char)src[pos + 1])) {
                value = value * 16 + std::stoul(std::string(1, src[++pos]), nullptr, 16);
                ++digits;
            }
            if (digits == 0 || value > 0xFF) return false;
            out += (char)value;
        } else if (c >= '0' && c <= '7') {
            unsigned value = c - '0';
            // Takes at most three octal digits in all, so "\101" gives 65 and "\0" gives 0.
            for (int i = 0; i < 2 && pos + 1 < src.size() && src[pos + 1] >= '0' && src[pos + 1] <= '7'; ++i)
                value = value * 8 + (src[++pos] - '0');
            out += (char)value;
        } else {
            switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\':
            case '"':
            case '\'': out += c; break;
            default: return false;
            }
        }
    }
    // The text ended before a closing quote.
    return false;
}

void skipSpace(const std::string &src, size_t &pos)
{
    while (pos < src.size() && isspace((unsigned char)src[pos])) ++pos;
}

// Collects the pairs of one file; a use that is not two literals is an error.
void collectPairs(const fs::path &file, std::vector<Pair> &pairs, std::vector<std::string> &errors)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string src = buffer.str();
    const std::string macro = "VRK_JP(";
    // Searching again from at + 1 visits each occurrence once. A match inside a string or after
    // code on a line is still examined.
    for (size_t at = src.find(macro); at != std::string::npos; at = src.find(macro, at + 1)) {
        size_t lineStart = src.rfind('\n', at);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        // One plus the newlines before the match gives the 1-based line of the use.
        std::string where = file.string() + ":" + std::to_string(1 + std::count(src.begin(), src.begin() + at, '\n'));
        // Only lines that start at column 0 with #define or // are skipped. An indented comment is
        // still read.
        if (src.compare(lineStart, 7, "#define") == 0 || src.compare(lineStart, 2, "//") == 0) continue;
        Pair pair{where, "", ""};
        size_t pos = at + macro.size();
        skipSpace(src, pos);
        bool ok = readLiteral(src, pos, pair.text);
        skipSpace(src, pos);
        // Each && stops the later steps once one fails, and pos < src.size() guards every read.
        ok = ok && pos < src.size() && src[pos++] == ',';
        skipSpace(src, pos);
        ok = ok && readLiteral(src, pos, pair.bytes);
        skipSpace(src, pos);
        // The closing parenthesis is checked but not consumed, since the next search starts from
        // at + 1.
        ok = ok && pos < src.size() && src[pos] == ')';
        if (ok)
            pairs.push_back(pair);
        else
            errors.push_back(where);
    }
}

// Shift-JIS (code page 932) to UTF-8; false when the bytes are not valid.
bool decodeShiftJis(const std::string &bytes, std::string &utf8)
{
    // If the converter cannot be opened, every pair reports as not Shift-JIS.
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1) return false;
    // The input is copied because iconv advances a non-const char pointer.
    std::string in = bytes;
    // Each one- or two-byte CP932 character becomes at most three UTF-8 bytes, so three per input
    // byte is enough.
    utf8.assign(in.size() * 3 + 4, '\0');
    char *src = &in[0], *dst = &utf8[0];
    size_t srcLeft = in.size(), dstLeft = utf8.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // Trims to what iconv wrote, so on failure utf8 holds the part converted before the error.
    utf8.resize(utf8.size() - dstLeft);
    // Success needs no iconv error and every byte consumed. A trailing lead byte on its own leaves
    // srcLeft above zero.
    return rc != (size_t)-1 && srcLeft == 0;
}

std::vector<Pair> allPairs(std::vector<std::string> &errors)
{
    std::vector<Pair> pairs;
    for (const char *folder : {"core", "tools"}) {
        // A missing folder makes the iterator throw, which fails the test.
        for (const auto &entry : fs::recursive_directory_iterator(fs::path(VARNOCK_SOURCE_DIR) / folder)) {
            const fs::path &file = entry.path();
            if (entry.is_regular_file() && (file.extension() == ".cpp" || file.extension() == ".h"))
                collectPairs(file, pairs, errors);
        }
    }
    return pairs;
}

TEST(Texts, ShiftJisBytesMatchTheirText)
{
    std::vector<std::string> errors;
    std::vector<Pair> pairs = allPairs(errors);
    for (const std::string &where : errors) ADD_FAILURE() << where << ": VRK_JP needs two string literals";
    // Requiring at least three pairs catches a wrong source root or a reader that finds nothing,
    // which would otherwise pass with nothing checked.
    ASSERT_GE(pairs.size(), 3u) << "no Japanese texts found under " << VARNOCK_SOURCE_DIR;
    for (const Pair &pair : pairs) {
        std::string decoded;
        EXPECT_TRUE(decodeShiftJis(pair.bytes, decoded)) << pair.where << ": not Shift-JIS";
        EXPECT_EQ(decoded, pair.text) << pair.where << ": run scripts/update_sjis.py";
    }
}

TEST(Texts, ReaderCatchesStaleAndMalformedPairs)
{
    // The process id keeps runs that happen at the same time from sharing a folder.
    fs::path dir = fs::temp_directory_path() / ("vrk_texts_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "sample.cpp";
    // The test expects the first pair to decode to its text and the second not to. The third has a
    // name rather than a literal, so it must land in errors.
    std::ofstream(file)
        << "const char *a = VRK_JP(\"バージョン\", \"\\x83\\x6F\\x81\\x5B\\x83\\x57\\x83\\x87\\x83\\x93\");\n"
           "const char *b = VRK_JP(\"割合\", \"\\x83\\x6F\");\n"
           "const char *c = VRK_JP(label, \"\\x83\\x6F\");\n";
    std::vector<Pair> pairs;
    std::vector<std::string> errors;
    collectPairs(file, pairs, errors);
    // Removed before the assertions, so a failed check still cleans up the folder.
    fs::remove_all(dir);
    ASSERT_EQ(pairs.size(), 2u);
    ASSERT_EQ(errors.size(), 1u);
    std::string decoded;
    ASSERT_TRUE(decodeShiftJis(pairs[0].bytes, decoded));
    EXPECT_EQ(decoded, pairs[0].text);
    // Passes when decoding fails or when the result differs from the text.
    EXPECT_FALSE(decodeShiftJis(pairs[1].bytes, decoded) && decoded == pairs[1].text);
}

} // namespace
