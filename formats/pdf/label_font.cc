#include "formats/pdf/label_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

namespace pvx {
namespace {

struct PatternDestroyer {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroyer>;

}  // namespace

// fontconfig 2.14 loses a few hundred bytes of its own as it parses the
// system's configuration, once a process. Built without frame pointers, it
// shows LeakSanitizer no more of the stack than its own frame: what
// fontconfig allocates and loses is not told, in every program that looks for
// the font; the patterns allocated here are freed by their owners.
#if defined(__SANITIZE_ADDRESS__)
#define PVX_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PVX_LEAKS_CHECKED 1
#endif
#endif
#ifdef PVX_LEAKS_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Standard error stays the program's own: no list of the suppressions used.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

cairo_font_face_t* FindLabelFont() {
  const std::string family(kLabelFontFamily);
  const Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())));
  if (!wanted || !FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern)) return nullptr;
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  const Pattern found(FcFontMatch(nullptr, wanted.get(), &result));
  FcChar8* found_family = nullptr;
  if (!found || FcPatternGetString(found.get(), FC_FAMILY, 0, &found_family) != FcResultMatch ||
      family != reinterpret_cast<const char*>(found_family)) {
    return nullptr;
  }
  cairo_font_face_t* const face = cairo_ft_font_face_create_for_pattern(found.get());
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  return face;
}

bool LabelFontInstalled() {
  cairo_font_face_t* const font = FindLabelFont();
  cairo_font_face_destroy(font);
  return font != nullptr;
}

}  // namespace pvx
