#pragma once

// The rules of the explorer's small dialogs: the About box's title, the Add File Group /
// Add File Type name check, the Default Style choice and the Set Sleep Time text.

#include <optional>
#include <string>

namespace qst {

inline constexpr char kProductCaption[] = "Orvanta Quillstone for VSS";
inline constexpr char kProductVersion[] = "6.2";

// ---- About ---------------------------------------------------------------------------

std::string AboutTitleText();

// ---- Add File Group / Add File Type --------------------------------------------------

inline constexpr char kAddFileGroupCaption[] = "Add File Group";
inline constexpr char kAddFileTypeCaption[] = "Add File Type";
inline constexpr char kGroupNameRefusedText[] = "Please input letters, numbers or spaces";
inline constexpr char kTypeNameRefusedText[] = "Please input letters or numbers";
// The help numbers of the two modes.
inline constexpr int kAddFileGroupHelpId = 195;
inline constexpr int kAddFileTypeHelpId = 1950;

// OK is enabled exactly when the name has more than blanks.
bool IsAddFileNameOkEnabled(const std::string& text);
// The check on OK, decided by the dialog's caption: "Add File Group" (any case) allows
// ASCII letters, digits and blanks, anything else letters and digits only. None when the
// trimmed name passes, else the refusal text.
std::optional<std::string> CheckAddFileName(const std::string& text, const std::string& caption);

// ---- Default Style -------------------------------------------------------------------

inline constexpr char kDefaultStyleExplanation[] =
    "Choose the default style you like. More styles are available at \"Styles\" menu.";
inline constexpr int kDefaultStyleClassic = 0;
inline constexpr int kDefaultStyleRibbon = 1;

// The dialog's chosen style: the ribbon until OK reads the radio buttons, so closing the
// window any other way leaves whatever OK last read.
class CDefaultStyleChoice {
public:
    int Chosen() const { return m_chosen; }
    void OnOk(int selectedRadio) { m_chosen = selectedRadio; }

private:
    int m_chosen = kDefaultStyleRibbon;
};

// ---- Set Sleep Time ------------------------------------------------------------------

inline constexpr char kDefaultSleepTimeText[] = "0";

}  // namespace qst
