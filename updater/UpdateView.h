#pragma once

#include <cstdint>
#include <string>

namespace varonel {

struct UpdateLabel {
  std::string text;
  bool visible = true;
};

struct UpdateButton {
  std::string caption;
  bool visible = true;
  bool enabled = true;
};

struct UpdateProgressBar {
  std::int64_t max = 0;
  std::int64_t position = 0;
  bool visible = true;
};

// The updater window's controls, named as the designer named them, with their designed texts.
struct UpdateView {
  std::string caption = "Varonel加速器专版更新";
  UpdateLabel titlelabel{"发现新版本: 2.1.10"};
  UpdateLabel contentlabel{"1. 修复bug"};
  UpdateLabel ProgressLabel1{"正在更新"};
  UpdateProgressBar ProgressBar1;
  UpdateButton startupdate{"现在更新"};
  UpdateButton cancelupdate{"取消更新"};
};

}  // namespace varonel
