#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/core/ClientContext.h"

namespace varonel {

class Prompts;

// Simplified -> Traditional Chinese, character by character; the result has as many characters as the input and
// characters without a Traditional form pass unchanged.
std::string ToTraditional(const std::string& text);
std::string ToSimplified(const std::string& text);

// The rule every message and caption follows: UiLanguage 2 -> english; 3 -> ToTraditional(chinese); otherwise
// chinese.
std::string Localised(int uiLanguage, const std::string& chinese, const std::string& english);
inline std::string Localised(const ClientContext& ctx, const std::string& chinese, const std::string& english) {
  return Localised(ctx.uiLanguage, chinese, english);
}

// From a system language identifier: 0x0409 -> 0, 0x0804 -> 1, 0x0404 -> 2, any other -> 3.
int SystemLanguageKind(int languageId);

// The window a caption belongs to.
enum class CaptionWindow { Application, Login, Main };

struct CaptionEntry {
  CaptionWindow window;
  const char* control;  // "title" for the application title, "caption" for a window caption
  const char* english;
  const char* chinese;
};

// The captions of the application, the login window and the main window, in the order they are applied.
const std::vector<CaptionEntry>& CaptionTable();

// The entries of the language list `lang`.
const std::vector<std::string>& LanguageListItems();

using CaptionSink = std::function<void(CaptionWindow window, const std::string& control, const std::string& text)>;

// Applies the language list index: 0 Simplified, 1 English, 2 Traditional. Any other index selects nothing and
// changes nothing (returns false). Otherwise sets UiLanguage and hands every caption of the table to sink.
bool ApplyLanguage(ClientContext& ctx, int languageIndex, const CaptionSink& sink);

// The hidden "判断语言" button of the login window.
void LanguageDiagnostic(int systemLanguageId, Prompts& prompts, const std::string& caption);

}  // namespace varonel
