// The text of an animation attribute (`transform`, `scale`, `alpha`):
//
//   delay,duration[,easing] | [from,to]:[from,to]...
//
// Times are milliseconds, the easing is a type number (default 0, Linear);
// the values follow the kind's keys in order ("x:y", "scale", "alpha").
// Spaces and brackets are ignored. A value list may stop before the last key
// (the keys without a value get no track) but may not run past it. Any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeph::ui {

struct AnimationTrackText {
    std::string key;
    float from = 0;
    float to = 0;
};

struct AnimationText {
    float delay = 0;
    float duration = 0;
    int easing = 0;
    std::vector<AnimationTrackText> tracks;  // in key order
};

// nullopt when the text does not follow the grammar: no "|", a timing part
// without "," or with more than three numbers, a value without exactly one
// ",", more values than keys, a number that is not a finite decimal, or a
// negative delay or duration.
std::optional<AnimationText> ParseAnimationText(std::string_view text, std::string_view keyList);

}  // namespace zeph::ui
