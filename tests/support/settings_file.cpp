// Settings file bytes for tests.
#include "settings_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vhtest {

namespace {

constexpr size_t kMagicSize = 6;
constexpr size_t kRecordSize = 12;

void appendLittleEndian(std::string &out, uint32_t value, int bytes)
{
    // Appends the lowest `bytes` bytes of value, least significant first: value 0x01020304 with
    // bytes 2 appends 0x04 then 0x03.
    for (int b = 0; b < bytes; ++b) out += (char)(value >> (8 * b) & 0xFF);
}

} // namespace

std::string settingsFileWith(const std::vector<SettingsRecord> &records)
{
    std::string out = "VRKCFG";
    for (const SettingsRecord &r : records) {
        out += "\x1F\xA0";
        // The type goes out through uint16_t, so kSettingsFloat writes 01 00 and a type of -1
        // would write FF FF, the same bytes as the end marker.
        appendLittleEndian(out, (uint16_t)r.type, 2);
        // Copies exactly four bytes from tag, so tag must hold at least four characters.
        out.append(r.tag, 4);
        appendLittleEndian(out, (uint32_t)r.value, 4);
    }
    return out + std::string("\x1F\xA0\xFF\xFF", 4);
}

std::map<std::string, SettingsValue> readSettingsFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, SettingsValue> out;
    // A missing or empty file gives no bytes, so the comparison fails and the map comes back
    // empty.
    if (bytes.compare(0, kMagicSize, "VRKCFG") != 0) return out;
    // Only the four bytes up to the type are needed to spot the end marker; a full 12-byte record
    // is required just after.
    for (size_t at = kMagicSize; at + 4 <= bytes.size(); at += kRecordSize) {
        int16_t type;
        // Copies the two bytes in host order, so FF FF reads as -1.
        std::memcpy(&type, &bytes[at + 2], 2);
        if (type == -1 || at + kRecordSize > bytes.size()) break;
        uint32_t bits;
        std::memcpy(&bits, &bytes[at + 8], 4);
        // A repeated tag keeps the value of its last record.
        out[bytes.substr(at + 4, 4)] = {type, bits};
    }
    return out;
}

float settingsFloat(uint32_t bits)
{
    float f;
    // Copies the bits unchanged with no numeric conversion, as settingsFloatBits does the other
    // way.
    std::memcpy(&f, &bits, 4);
    return f;
}

int32_t settingsFloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace vhtest
