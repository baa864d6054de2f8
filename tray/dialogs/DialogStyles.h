#pragma once

// The style sheets of the tray's windows, exactly as they are set; each window names the widgets
// that get them. Colours: #367E9C links, #333333 text, #FFFFFF content, #FAFAFA surround, #B2B2B2
// borders.
namespace DialogStyles {

inline constexpr char kWhiteBorderedGroupBox[] = "QGroupBox { border: 1px solid #B2B2B2; background-color:#FFFFFF;}";
inline constexpr char kBorderedFrame[] = "QGroupBox { border: 1px solid #B2B2B2; }";
inline constexpr char kWhiteArea[] = "background-color:#FFFFFF; ";
inline constexpr char kGreySurround[] = "background-color:#FAFAFA; ";
inline constexpr char kLineEdit[] = "border: 1px solid #B2B2B2;";
inline constexpr char kText[] = "color: #333333;";
inline constexpr char kTextPlain[] = "color: #333333";
inline constexpr char kLink[] = "color: #367E9C;";
inline constexpr char kLinkPlain[] = "color: #367E9C";
inline constexpr char kMenuButtonLeft[] = "text-align: left";
// Hides the menu arrow: the picture named does not exist, so nothing is drawn.
inline constexpr char kMenuButtonNoArrow[] = "QPushButton::menu-indicator{ image: url('none.jpg'); }";
inline constexpr char kWhiteDialog[] = "QDialog { background-color:#FFFFFF; }";
inline constexpr char kErrorSurroundGroupBox[] = "QGroupBox { border: 1px solid #B2B2B2; background-color:#FAFAFA;} ";
inline constexpr char kErrorContentGroupBox[] = "QGroupBox { border: 0px solid #B2B2B2; background-color:#FFFFFF;} ";
inline constexpr char kErrorText[] = "border: 0px; color: #333333;";

} // namespace DialogStyles
