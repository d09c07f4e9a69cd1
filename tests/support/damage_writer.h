#pragma once
// The text file "damage": the damage model's tuning, one line per keyword
// ("KEYWORD, value"), lines ended by CR LF as the text-table reader wants.

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace bm::test {

struct DamageEntry {
    std::string keyword;
    std::string value;  // as written; empty: the keyword alone
};

// One "keyword, value" line per entry (a keyword alone without a value).
inline std::string WriteDamageFile(std::span<const DamageEntry> entries) {
    std::string text = "; damage model tuning\r\n";
    for (const DamageEntry& e : entries)
        text += e.value.empty() ? e.keyword + "\r\n" : e.keyword + ", " + e.value + "\r\n";
    return text;
}

// The game's tuning: every keyword with its value (kilometres for
// "DAM_TIRE_DIST").
inline std::vector<DamageEntry> GameDamageEntries() {
    return {
        {"DAM_TEMP_COOL", "0.04"},    {"DAM_TEMP_HEAT", "0.01"},   {"DAM_TEMP_GEAR", "5.0"},
        {"DAM_TEMP_NITRO", "4.0"},    {"DAM_TEMP_MIN", "80.0"},    {"DAM_TEMP_MAX", "130.0"},
        {"DAM_TEMP_MOTOR", "1.0"},    {"DAM_TIRE_DRIFT", "0.1"},   {"DAM_TIRE_2WHEEL", "0.4"},
        {"DAM_TIRE_DIST", "300.0"},   {"DAM_TIRE_TEMP", "0.3"},    {"DAM_TIRE_GRIP", "0.3"},
        {"DAM_TIRE_SCHLUPF", "10.0"}, {"DAM_BRAKE_TEMP", "0.5"},   {"DAM_BRAKE_HEAT", "1.0"},
        {"DAM_BRAKE_COOL", "0.5"},    {"DAM_SHOCK_FACTOR", "0.5"}, {"DAM_SHOCK_OFFROAD", "0.5"},
        {"DAM_CRASH_HULL", "0.3"},    {"DAM_CRASH_BRAKE", "0.2"},  {"DAM_CRASH_CHASS", "1.0"},
        {"DAM_CRASH_MOTOR", "1.0"},   {"DAM_CRASH_ANIM", "0.5"},   {"DAM_GEAR_SCHALT", "0.3"},
        {"DAM_CRASH_GEAR", "0.25"},   {"DAM_HULL_STREAM", "2.0"},
    };
}

}  // namespace bm::test
