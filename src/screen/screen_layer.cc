/*
 * Gives each of the seven screen ids its upper-case hyphenated name, which the tests print beside
 * a failed expectation.
 */
#include "screen/screen_layer.h"

namespace kep {

const char* screen_name(ScreenId screen) {
  switch (screen) {
    case ScreenId::kClearScreen: return "CLEAR-SCREEN";
    case ScreenId::kTitleScreen: return "TITLE-SCREEN";
    case ScreenId::kMainMenuScreen: return "MAIN-MENU-SCREEN";
    case ScreenId::kEpisodeScreenLocked: return "EPISODE-SCREEN-LOCKED";
    case ScreenId::kEpisodeScreenUnlocked: return "EPISODE-SCREEN-UNLOCKED";
    case ScreenId::kAboutScreen: return "ABOUT-SCREEN";
    case ScreenId::kStoryScreen: return "STORY-SCREEN";
  }
  // Only a value outside the seven enumerators, such as one cast from an int, gets here.
  return "?";
}

}  // namespace kep
