// The settings file "Varnock.cfg" as tool tests write it before an
// activation and read it after a done: the magic "VRKCFG", then 12-byte
// records (0x1F 0xA0, a 16-bit type, a 4-character tag, a 32-bit value, all
// little-endian), closed by 0x1F 0xA0 0xFF 0xFF.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace vhtest {

// Record types: an integer option, a distance stored as a float.
constexpr int16_t kSettingsInteger = 0;
constexpr int16_t kSettingsFloat = 1;

struct SettingsRecord {
    const char *tag; // four characters
    int32_t value;   // kSettingsFloat: the float's bits (settingsFloatBits)
    int16_t type = kSettingsInteger;
};

// The bytes of a settings file holding these records in this order.
std::string settingsFileWith(const std::vector<SettingsRecord> &records);

struct SettingsValue {
    int type;
    uint32_t bits;
};

// The records of a settings file by tag, up to the end marker; empty when
// the file is missing or does not start with the magic.
std::map<std::string, SettingsValue> readSettingsFile(const std::string &path);

// A float record's value, and a float's bits for writing one.
float settingsFloat(uint32_t bits);
int32_t settingsFloatBits(float value);

} // namespace vhtest
