/*
 * Turns the text of a key script into entries of a key and a frame range, and plays them back as a
 * keyboard. Parsing cuts the text at commas and checks each entry whole, so one bad entry rejects
 * the script with an exception and no partial script is returned. During playback the entries are
 * scanned for the frame asked about, with no state carried from one frame to the next.
 */
#include "game/KeyScript.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A frame number of the script: digits only, 1 or more.
bool ParseFrame(std::string_view text, int& frame) {
    // The digit test comes first because from_chars alone would accept a minus sign and stop
    // quietly at trailing characters.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frame);
    // A number too large for an int comes back as an error, so it is refused rather than wrapped.
    return error == std::errc() && end == text.data() + text.size() && frame >= 1;
}

TKeyScriptEntry ParseEntry(std::string_view entry) {
    // Never returns normally; the declared return type only lets the checks below write "return
    // fail(...)".
    const auto fail = [&](const std::string& problem) -> TKeyScriptEntry {
        throw Exception("\"" + std::string(entry) + "\": " + problem);
    };
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return fail("expected KEY:FRAME or KEY:FIRST-LAST");
    TKeyScriptEntry parsed;
    parsed.VirtualKey = VirtualKeyOfName(entry.substr(0, colon));
    if (parsed.VirtualKey == 0)
        return fail("unknown key \"" + std::string(entry.substr(0, colon)) +
                    "\" (keys: Up, Down, Left, Right, Shift, Ctrl, Esc, F7, F8, letters and digits)");
    const std::string_view frames = entry.substr(colon + 1);
    const size_t dash = frames.find('-');
    const std::string_view first = frames.substr(0, dash);
    // A single frame serves as both ends: "F8:70" gives 70 to 70. In "Up:10-" the last part is
    // empty, and in "Up:1-2-3" it is "2-3"; ParseFrame refuses both.
    const std::string_view last = dash == std::string_view::npos ? first : frames.substr(dash + 1);
    if (!ParseFrame(first, parsed.FirstFrame) || !ParseFrame(last, parsed.LastFrame))
        return fail("frames are whole numbers from 1, as FRAME or FIRST-LAST");
    if (parsed.LastFrame < parsed.FirstFrame) return fail("the last frame comes before the first");
    return parsed;
}

}  // namespace

int VirtualKeyOfName(std::string_view name) {
    const std::string lower = Lower(name);
    const struct {
        const char* name;
        int virtualKey;
    } named[] = {{"up", VK_UP},       {"down", VK_DOWN},       {"left", VK_LEFT},    {"right", VK_RIGHT},
                 {"shift", VK_SHIFT}, {"ctrl", VK_CONTROL},    {"esc", VK_ESCAPE},   {"f7", VK_F7},
                 {"f8", VK_F8},       {"control", VK_CONTROL}, {"escape", VK_ESCAPE}};
    for (const auto& key : named)
        if (lower == key.name) return key.virtualKey;
    // Lowering the name does no harm here, since VirtualKeyOfChar maps both cases of a letter to
    // the same code.
    if (lower.size() == 1) return VirtualKeyOfChar(lower[0]);
    return 0;
}

TKeyScript TKeyScript::Parse(std::string_view text) {
    TKeyScript script;
    size_t start = 0;
    // The bound is inclusive so that an empty text or a trailing comma still yields an empty
    // entry, which ParseEntry refuses. In "Up:1," the comma is at 4, start becomes 5, the text's
    // size, and the loop runs once more.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        script.entries_.push_back(ParseEntry(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return script;
}

bool TKeyScript::IsDown(int virtualKey, int frame) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const TKeyScriptEntry& entry) {
        return entry.VirtualKey == virtualKey && frame >= entry.FirstFrame && frame <= entry.LastFrame;
    });
}

// Overlapping entries for one key are harmless: they mark the same key again.
void TScriptedKeyboard::ReadHeldKeys(int frame, TKeySnapshot& keys) {
    for (const TKeyScriptEntry& entry : script_.Entries())
        if (frame >= entry.FirstFrame && frame <= entry.LastFrame) keys.SetHeld(entry.VirtualKey);
}

// Skips the base class's latch, so real key presses cannot mix into the replay.
void TScriptedKeyboard::KeyEvent(int /*virtualKey*/, bool /*pressed*/) {}
