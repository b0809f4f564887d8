// The font that labels are set in, as fontconfig finds it.
#ifndef PVX_FORMATS_PDF_LABEL_FONT_H_
#define PVX_FORMATS_PDF_LABEL_FONT_H_

#include <cairo.h>

#include <string_view>

namespace pvx {

inline constexpr std::string_view kLabelFontFamily = "DejaVu Sans";
// The Debian package that installs it.
inline constexpr std::string_view kLabelFontPackage = "fonts-dejavu-core";

// The face of kLabelFontFamily, which the caller owns (cairo_font_face_destroy);
// nullptr when fontconfig has no font of that family (it would give another
// in its place) or memory ran out.
cairo_font_face_t* FindLabelFont();

// Whether FindLabelFont() finds the font.
bool LabelFontInstalled();

// Why label sheets cannot be written where the font is missing.
inline constexpr std::string_view kLabelFontMissingReason =
    "needs the font DejaVu Sans, which is not installed (apt-get install fonts-dejavu-core)";

}  // namespace pvx

#endif  // PVX_FORMATS_PDF_LABEL_FONT_H_
