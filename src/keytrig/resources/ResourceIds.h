#pragma once

namespace keytrig::resources {

// Resource ids other than commands.
inline constexpr int kMainFrameResource = 128;  // menu, accelerators, icon, document string
inline constexpr int kDocumentIconResource = 129;
inline constexpr int kAboutBoxResource = 100;

inline constexpr int kAppTitleString = 57344;
inline constexpr int kIdleMessageString = 57345;
inline constexpr int kCapsIndicatorString = 59137;
inline constexpr int kNumIndicatorString = 59138;
inline constexpr int kScrollIndicatorString = 59139;

}  // namespace keytrig::resources
