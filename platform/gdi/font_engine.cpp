/*
 * Turns a LOGFONTA into a cached ResolvedFont whose glyphs are rendered on demand. resolve_font
 * keys its cache on selected LOGFONT fields and builds a Font unless make_symbol_font supplies
 * one. Font maps the face name through family_for, asks fontconfig through match_face for a
 * primary file and a CJK fallback file, and opens both with open_face, which shares one FT_Face
 * per file and index across all fonts. Each Font therefore owns its own FT_Size per face and must
 * activate it before loading a glyph. Glyphs become a8 pixman masks, cached until the Font is
 * destroyed.
 */
#include "platform/gdi/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/base/text_codec.h"

namespace platform::gdi {

namespace {

// Windows face names and the installed families that stand in for them. The
// Latin UI faces become DejaVu Sans (fonts-dejavu-core); Chinese faces the
// CJK family, which also serves every character a Latin face lacks.
constexpr const char* kSansFamily = "DejaVu Sans";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";
constexpr const char* kSerifFamily = "DejaVu Serif";
constexpr const char* kCjkFamily = "WenQuanYi Micro Hei";

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Face names arrive as our code wrote them: "ANSI" (GBK) bytes, which is also
// how the Chinese names below are compiled.
std::string family_for(const std::string& face) {
  // Keys are lowercase because the face name is lowered before lookup. The empty name maps to the
  // sans family, so a LOGFONT without a face name still gets a font.
  static const std::map<std::string, const char*> table = {
      {"", kSansFamily},
      {"tahoma", kSansFamily},
      {"ms shell dlg", kSansFamily},
      {"ms shell dlg 2", kSansFamily},
      {"ms sans serif", kSansFamily},
      {"microsoft sans serif", kSansFamily},
      {"arial", kSansFamily},
      {"verdana", kSansFamily},
      {"segoe ui", kSansFamily},
      {"system", kSansFamily},
      {"helvetica", kSansFamily},
      {"courier", kMonoFamily},
      {"courier new", kMonoFamily},
      {"fixedsys", kMonoFamily},
      {"terminal", kMonoFamily},
      {"consolas", kMonoFamily},
      {"lucida console", kMonoFamily},
      {"times new roman", kSerifFamily},
      {"simsun", kCjkFamily},
      {"nsimsun", kCjkFamily},
      {"simhei", kCjkFamily},
      {"microsoft yahei", kCjkFamily},
      {"宋体", kCjkFamily},
      {"新宋体", kCjkFamily},
      {"黑体", kCjkFamily},
      {"微软雅黑", kCjkFamily},
      {"楷体", kCjkFamily},
      {"楷体_gb2312", kCjkFamily},
      {"仿宋", kCjkFamily},
  };
  auto it = table.find(lower(face));
  if (it != table.end()) return it->second;
  // A face name that is itself installed is used as it is.
  return gbk_to_utf8(face);
}

struct FaceMatch {
  std::string path;
  int index = 0;
  bool bold = false;
  bool italic = false;
  std::string family;
};

// Returns an empty path when fontconfig finds nothing. bold and italic describe the matched file
// itself, which make_sized compares with the request to decide on synthetic emboldening or
// slanting.
FaceMatch match_face(const std::string& family, bool bold, bool italic) {
  // fontconfig keeps its configuration until FcFini; it is released at
  // exit so that leak checkers see a clean process.
  static bool inited = [] {
    bool ok = FcInit();
    if (ok) std::atexit([] { FcFini(); });
    return ok;
  }();
  (void)inited;
  FaceMatch out;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* m = FcFontMatch(nullptr, pat, &result);
  if (m) {
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) out.path = reinterpret_cast<char*>(file);
    FcPatternGetInteger(m, FC_INDEX, 0, &out.index);
    FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(m, FC_SLANT, 0, &slant);
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch) out.family = reinterpret_cast<char*>(fam);
    out.bold = weight >= FC_WEIGHT_DEMIBOLD;
    out.italic = slant != FC_SLANT_ROMAN;
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  return out;
}

// One FreeType library for the process, created on first use and never freed. If initialisation
// fails it is null, and open_face then returns null faces.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// Failed opens are cached as null, so a missing file is tried only once. Faces are never closed,
// and one FT_Face is handed to every Font that matches the same file and index.
FT_Face open_face(const std::string& path, int index) {
  static std::map<std::pair<std::string, int>, FT_Face> faces;
  auto key = std::make_pair(path, index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (path.empty() || !library() || FT_New_Face(library(), path.c_str(), index, &face) != 0)
    face = nullptr;
  faces[key] = face;
  return face;
}

struct SizedFace {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  bool synth_bold = false;
  bool synth_italic = false;

  bool activate() const { return face && size && FT_Activate_Size(size) == 0; }
};

// Windows' ascent and descent: the OS/2 "win" metrics, else hhea.
void vertical_metrics(FT_Face face, int em, int* ascent, int* descent) {
  // Font units are scaled with ceil. For example, usWinAscent 1901 and usWinDescent 483 at 2048
  // units per em and em 12 give ascent ceil(11.14) = 12 and descent ceil(2.83) = 3. The OS/2
  // values are skipped when the table is missing, has version 0xFFFF, or sums to zero.
  double asc = face->ascender, desc = -face->descender;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
  }
  double upem = face->units_per_EM ? face->units_per_EM : 2048;
  *ascent = int(std::ceil(asc * em / upem));
  *descent = int(std::ceil(desc * em / upem));
}

class Font final : public ResolvedFont {
 public:
  explicit Font(const LOGFONTA& lf) {
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    bool bold = lf.lfWeight >= FW_SEMIBOLD;
    italic = lf.lfItalic != 0;
    underline = lf.lfUnderline != 0;
    strike_out = lf.lfStrikeOut != 0;
    weight = lf.lfWeight ? int(lf.lfWeight) : FW_NORMAL;
    FaceMatch pm = match_face(family_for(face), bold, italic);
    // fontconfig returns its closest substitute instead of failing. A returned family that differs
    // from the one asked for therefore means the requested face is absent, and the sans family is
    // matched instead.
    if (pm.path.empty() || lower(pm.family) != lower(family_for(face)))
      pm = match_face(kSansFamily, bold, italic);
    FaceMatch cm = match_face(kCjkFamily, bold, italic);
    family = pm.family;

    primary_ = make_sized(pm, bold, italic);
    fallback_ = make_sized(cm, bold, italic);
    // The em size from lfHeight: negative is the character height, positive
    // the cell height (ascent + descent) of the primary face.
    int em = 12;
    // For example, lfHeight 16 with ascent plus descent of 1200 at em 1000 gives em = round(16 *
    // 1000 / 1200) = 13, so the whole cell is 16 pixels tall. lfHeight 0, or a positive height
    // with no primary face, keeps the 12-pixel default.
    if (lf.lfHeight < 0) {
      em = -lf.lfHeight;
    } else if (lf.lfHeight > 0 && primary_.face) {
      int a = 0, d = 0;
      vertical_metrics(primary_.face, 1000, &a, &d);
      em = std::max(1, int(std::lround(double(lf.lfHeight) * 1000 / std::max(1, a + d))));
    }
    em = std::clamp(em, 1, 2000);
    em_ = em;
    set_size(primary_, em);
    set_size(fallback_, em);
    // Ascent and descent take the larger value of the two faces, so a line mixing Latin and CJK
    // glyphs fits within height().
    for (const SizedFace* f : {&primary_, &fallback_}) {
      if (!f->face) continue;
      int a = 0, d = 0;
      vertical_metrics(f->face, em, &a, &d);
      ascent = std::max(ascent, a);
      descent = std::max(descent, d);
    }
    // When neither face opened, the metrics become em and em / 4, for example 12 and 3 at em 12.
    if (ascent + descent == 0) {
      ascent = em;
      descent = em / 4;
    }
    // The part of the cell outside the em. With ascent 12, descent 3 and em 12, it is 3.
    internal_leading = std::max(0, ascent + descent - em);
    if (primary_.face) {
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(primary_.face, FT_SFNT_OS2));
      double upem = primary_.face->units_per_EM ? primary_.face->units_per_EM : 2048;
      if (os2 && os2->xAvgCharWidth > 0)
        average_width = int(std::lround(os2->xAvgCharWidth * em / upem));
      // FreeType gives underline_position as negative below the baseline, so it is negated into a
      // downward pixel distance of at least 1.
      underline_position = std::max(1, int(std::lround(-primary_.face->underline_position * em / upem)));
      line_thickness = std::max(1, int(std::lround(primary_.face->underline_thickness * em / upem)));
    }
    if (average_width <= 0) average_width = std::max(1, em / 2);
    max_width = em;
  }

  ~Font() override {
    for (auto& [cp, g] : cache_)
      if (g.mask) pixman_image_unref(g.mask);
    for (SizedFace* f : {&primary_, &fallback_})
      if (f->size) FT_Done_Size(f->size);
  }

  // The returned reference stays valid after later insertions, because unordered_map does not move
  // its elements when it rehashes.
  const Glyph& glyph(char32_t cp) override {
    auto it = cache_.find(cp);
    if (it != cache_.end()) return it->second;
    Glyph& g = cache_[cp];
    render(cp, &g);
    return g;
  }

 private:
  static SizedFace make_sized(const FaceMatch& m, bool bold, bool italic) {
    SizedFace s;
    s.face = open_face(m.path, m.index);
    if (s.face && FT_New_Size(s.face, &s.size) != 0) s.size = nullptr;
    s.synth_bold = bold && !m.bold;
    s.synth_italic = italic && !m.italic;
    return s;
  }

  static void set_size(SizedFace& f, int em) {
    if (f.activate()) FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(em));
  }

  void render(char32_t cp, Glyph* g) {
    // Tab, CR and LF are measured and drawn as a space.
    if (cp == '\t' || cp == '\r' || cp == '\n') cp = ' ';
    const SizedFace* f = &primary_;
    FT_UInt index = primary_.face ? FT_Get_Char_Index(primary_.face, cp) : 0;
    // A character the primary face lacks is taken from the CJK fallback. If neither face has it,
    // glyph index 0 of the primary face is loaded.
    if (index == 0 && fallback_.face) {
      FT_UInt fi = FT_Get_Char_Index(fallback_.face, cp);
      if (fi != 0) {
        f = &fallback_;
        index = fi;
      }
    }
    // The size is activated again here because other Fonts may have set their own size on the same
    // shared FT_Face. A failed load still yields an advance of half the em, with no bitmap, so the
    // text keeps moving forward.
    if (!f->activate() ||
        FT_Load_Glyph(f->face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) {
      g->advance = std::max(1, em_ / 2);
      return;
    }
    FT_GlyphSlot slot = f->face->glyph;
    if (f->synth_bold) FT_GlyphSlot_Embolden(slot);
    if (f->synth_italic) FT_GlyphSlot_Oblique(slot);
    // Rounds the 26.6 fixed-point advance to whole pixels. For example, 480 (7.5 px) becomes (480
    // + 32) >> 6 = 8.
    g->advance = int((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0) return;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->width = int(bm.width);
    g->height = int(bm.rows);
    // Rows are padded to a multiple of 4 bytes. For example, width 5 gives stride 8, which is two
    // uint32 words per row in bits.
    int stride = (g->width + 3) & ~3;
    g->bits.assign(size_t(stride / 4) * g->height, 0);
    auto* dst = reinterpret_cast<uint8_t*>(g->bits.data());
    for (int y = 0; y < g->height; ++y)
      std::memcpy(dst + size_t(y) * stride, bm.buffer + ptrdiff_t(y) * bm.pitch, size_t(g->width));
    g->mask = pixman_image_create_bits(PIXMAN_a8, g->width, g->height, g->bits.data(), stride);
  }

  SizedFace primary_;
  SizedFace fallback_;
  int em_ = 12;
  std::unordered_map<char32_t, Glyph> cache_;
};

using FontKey = std::tuple<LONG, LONG, LONG, BYTE, BYTE, BYTE, std::string>;

}  // namespace

// Every weight from FW_SEMIBOLD up shares one key, and every lower weight shares the other. The
// face name is cut at LF_FACESIZE. Entries are never removed, so the returned reference lasts for
// the whole process.
ResolvedFont& resolve_font(const LOGFONTA& lf) {
  static std::map<FontKey, std::unique_ptr<ResolvedFont>> fonts;
  FontKey key{lf.lfHeight, lf.lfWidth, lf.lfWeight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL,
              lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut,
              std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE))};
  auto it = fonts.find(key);
  if (it != fonts.end()) return *it->second;
  std::unique_ptr<ResolvedFont> font = make_symbol_font(lf);
  if (!font) font = std::make_unique<Font>(lf);
  ResolvedFont& ref = *font;
  fonts.emplace(key, std::move(font));
  return ref;
}

// Pure ASCII is decoded as it is. Other text is converted from GBK to UTF-8 first and then
// decoded; for example, the bytes E4 B8 AD give (4 << 12) | (0x38 << 6) | 0x2D = U+4E2D. A byte
// that cannot start a sequence becomes '?'.
std::u32string decode_ansi(std::string_view gbk) {
  std::u32string out;
  out.reserve(gbk.size());
  bool ascii = std::all_of(gbk.begin(), gbk.end(), [](char c) { return (c & 0x80) == 0; });
  std::string utf8_storage;
  std::string_view utf8 = gbk;
  if (!ascii) {
    utf8_storage = gbk_to_utf8(gbk);
    utf8 = utf8_storage;
  }
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int len;
    if (b < 0x80) { cp = b; len = 1; }
    else if ((b >> 5) == 6) { cp = b & 0x1F; len = 2; }
    else if ((b >> 4) == 14) { cp = b & 0x0F; len = 3; }
    else if ((b >> 3) == 30) { cp = b & 0x07; len = 4; }
    else { out.push_back(U'?'); ++i; continue; }
    // A sequence cut off by the end of the text ends decoding with a single '?'.
    if (i + size_t(len) > utf8.size()) { out.push_back(U'?'); break; }
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
    out.push_back(cp);
    i += size_t(len);
  }
  return out;
}

// Goes through the same cache as drawing, at a character height of 12 pixels, so the call also
// creates and keeps that Font.
std::string mapped_family(const char* face_gbk) {
  LOGFONTA lf{};
  lf.lfHeight = -12;
  if (face_gbk) std::strncpy(lf.lfFaceName, face_gbk, LF_FACESIZE - 1);
  return resolve_font(lf).family;
}

}  // namespace platform::gdi
