/*
 * Keeps two limits on the history, a number of runs and a size in bytes, as text rows in the
 * store's settings table, and converts sizes between typed text and bytes. Both setters go through
 * one helper that makes the table on demand. The getters look for the table first and fall back to
 * a default or to nothing when the table, the row or a usable number is absent. Zero is never a
 * stored limit: setters raise it to 1 and getters treat it as unset.
 */
#include "HistorySetting.h"

#include "RunHistory.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <string>

namespace history {

namespace {

// Settings live in a table of their own, made when first set, so that stores made earlier and
// the tables they share with other programs stay as they are.
constexpr std::string_view kRunsKeptSetting = "履歴の保存数";
constexpr std::string_view kSizeKeptSetting = "履歴の保存容量";

// The table's creation and the row's write share one transaction, so they take effect together.
// The primary key on the name makes a second write replace the first.
void setSetting(store::Store& store, std::string_view name, const std::string& value) {
    auto transaction = store.transaction();
    store.Execute("CREATE TABLE IF NOT EXISTS 設定 (名称 TEXT PRIMARY KEY, 値 TEXT) ;");
    store.Execute("INSERT OR REPLACE INTO 設定 (名称, 値) VALUES(?, ?) ;", {name, value});
    transaction.commit();
}

// Asked before each read, since selecting from a missing table is an SQL error and a read should
// not create it.
bool hasSettingsTable(store::Store& store) {
    return !store.OpenRecordset("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '設定' ;").Eof();
}

} // namespace

std::size_t runsToKeep(store::Store& store) {
    if (!hasSettingsTable(store))
        return kDefaultRunsKept;
    auto& cursor = store.OpenRecordset("SELECT 値 FROM 設定 WHERE 名称 = ? ;", {kRunsKeptSetting});
    if (cursor.Eof())
        return kDefaultRunsKept;
    const std::string text = cursor.text(0);
    std::size_t runs = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
    // The whole text must be a number in range: "20x", "-1" and an empty value all give the
    // default.
    if (error != std::errc() || end != text.data() + text.size() || runs == 0)
        return kDefaultRunsKept;
    return runs;
}

void setRunsToKeep(store::Store& store, std::size_t runs) {
    setSetting(store, kRunsKeptSetting, std::to_string(runs > 0 ? runs : 1));
}

std::optional<std::uint64_t> sizeToKeep(store::Store& store) {
    if (!hasSettingsTable(store))
        return std::nullopt;
    auto& cursor = store.OpenRecordset("SELECT 値 FROM 設定 WHERE 名称 = ? ;", {kSizeKeptSetting});
    if (cursor.Eof())
        return std::nullopt;
    const std::string text = cursor.text(0);
    std::uint64_t bytes = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (error != std::errc() || end != text.data() + text.size() || bytes == 0)
        return std::nullopt;
    return bytes;
}

void setSizeToKeep(store::Store& store, std::uint64_t bytes) {
    setSetting(store, kSizeKeptSetting, std::to_string(bytes > 0 ? bytes : 1));
}

std::optional<std::uint64_t> parseSize(std::string_view text) {
    std::size_t digits = 0;
    // Signs and spaces are not taken, so "1.5 G" leaves " G" as its unit and is refused.
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.'))
        ++digits;
    std::string unit(text.substr(digits));
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int shift = 0;
    if (unit.empty() || unit == "B")
        shift = 0;
    else if (unit == "K" || unit == "KIB")
        shift = 10;
    else if (unit == "M" || unit == "MIB")
        shift = 20;
    else if (unit == "G" || unit == "GIB")
        shift = 30;
    else if (unit == "T" || unit == "TIB")
        shift = 40;
    else
        return std::nullopt;
    const std::string_view number = text.substr(0, digits);
    const std::size_t point = number.find('.');
    // A fraction needs digits on both sides, a single point and a unit above bytes: "1.5K" passes,
    // "1.5", ".5K" and "1.K" do not.
    if (number.empty() || number.front() == '.' || number.back() == '.' ||
        (point != std::string_view::npos && (number.find('.', point + 1) != std::string_view::npos || shift == 0)))
        return std::nullopt;
    std::uint64_t whole = 0;
    const std::string_view wholeDigits = number.substr(0, point);
    auto [end, error] = std::from_chars(wholeDigits.data(), wholeDigits.data() + wholeDigits.size(), whole);
    // Checked before shifting, which would silently drop high bits; with T the largest whole part
    // is 16777215.
    if (error != std::errc() || end != wholeDigits.data() + wholeDigits.size() || whole > (UINT64_MAX >> shift))
        return std::nullopt;
    std::uint64_t bytes = whole << shift;
    if (point != std::string_view::npos) {
        // The fraction, to the byte: at most 12 digits count.
        const std::string_view fraction = number.substr(point + 1, 12);
        std::uint64_t digitsValue = 0, scale = 1;
        for (char c : fraction) {
            digitsValue = digitsValue * 10 + static_cast<std::uint64_t>(c - '0');
            scale *= 10;
        }
        const long double part = static_cast<long double>(digitsValue) / static_cast<long double>(scale);
        // For "1.5K", 1024 + 0.5 * 1024 gives 1536. The fraction adds less than one unit, so the
        // sum cannot overflow.
        bytes += static_cast<std::uint64_t>(part * static_cast<long double>(std::uint64_t{1} << shift));
    }
    // Also catches fractions under one byte, such as "0.0001K".
    if (bytes == 0)
        return std::nullopt;
    return bytes;
}

std::string sizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Stops at the last unit, so larger sizes stay in TiB.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

} // namespace history
