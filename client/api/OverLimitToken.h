#pragma once

namespace varonel {

// The status report's verdict when an account has more computers online than it may: the service answers with
// exactly this text, and the client takes only a reply equal to it in full as the verdict.
inline constexpr const char* kOverLimitToken = "7e1c04f9b3d26a58c0f41e9b72d3a6c5";

}  // namespace varonel
