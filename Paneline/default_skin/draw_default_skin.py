#!/usr/bin/python3
"""Draws Tarnwick's default skin: "config.ini" and its images.

    draw_default_skin.py OUTPUT_FOLDER

Everything is drawn here from shapes and the system's fonts, so the skin is
ours and the same on every build. Images are 24-bit BMPs. Pixels a shape
does not touch at all get the key colour (magenta) and show the control's
background colour; edge pixels are blended against that background colour,
so the keyed drawing shows smooth edges. The main window's see-through green
(0,255,0) never appears in an opaque pixel.
"""
import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFont

KEY = (255, 0, 255)
SEE_THROUGH = (0, 255, 0)
SCALE = 4  # shapes are drawn this much larger, then reduced for smooth edges

WHITE = (255, 255, 255)
ACCENT = (30, 120, 215)
ACCENT_HOT = (58, 142, 230)
ACCENT_PRESSED = (22, 99, 180)
ACCENT_DISABLED = (169, 196, 226)
TEXT = (31, 41, 55)
TEXT_SOFT = (75, 85, 99)
GREY = (107, 114, 128)
LINE = (226, 232, 240)
ROW_HIGHLIGHT = (232, 241, 251)
ROW_EVEN = (249, 250, 252)
# The title band of the program's background picture, under the title row's
# buttons (icon, name, minimise, close).
TITLE_BAND = (232, 242, 252)
DANGER = (217, 54, 62)

FONT_LATIN_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_CJK = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def font(path, size):
    return ImageFont.truetype(path, size)


class Layer:
    """A band drawn at SCALE times its size: shapes add coverage and colour."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.color = Image.new("RGB", (width * SCALE, height * SCALE), (0, 0, 0))
        self.cover = Image.new("L", (width * SCALE, height * SCALE), 0)

    def _paint(self, fill, draw_shape):
        mask = Image.new("L", self.color.size, 0)
        draw_shape(ImageDraw.Draw(mask))
        self.color.paste(fill, (0, 0), mask)
        self.cover = ImageChops.lighter(self.cover, mask)

    def rounded(self, box, radius, fill, outline=None, width=1.0):
        s = SCALE
        x0, y0, x1, y1 = [v * s for v in box]
        if outline:
            self._paint(outline, lambda d: d.rounded_rectangle((x0, y0, x1 - 1, y1 - 1), radius * s, fill=255))
            w = width * s
            inner = (x0 + w, y0 + w, x1 - 1 - w, y1 - 1 - w)
            self._paint(fill, lambda d: d.rounded_rectangle(inner, max(radius - width, 0) * s, fill=255))
        else:
            self._paint(fill, lambda d: d.rounded_rectangle((x0, y0, x1 - 1, y1 - 1), radius * s, fill=255))

    def rect(self, box, fill):
        s = SCALE
        x0, y0, x1, y1 = box
        self._paint(fill, lambda d: d.rectangle((x0 * s, y0 * s, x1 * s - 1, y1 * s - 1), fill=255))

    def line(self, points, fill, width):
        s = SCALE
        pts = [(x * s, y * s) for x, y in points]
        self._paint(fill, lambda d: d.line(pts, fill=255, width=int(round(width * s))))

    def ellipse(self, box, fill, outline_width=None):
        s = SCALE
        x0, y0, x1, y1 = [v * s for v in box]
        if outline_width:
            w = int(round(outline_width * s))
            self._paint(fill, lambda d: d.ellipse((x0, y0, x1, y1), outline=255, width=w))
        else:
            self._paint(fill, lambda d: d.ellipse((x0, y0, x1, y1), fill=255))

    def polygon(self, points, fill):
        s = SCALE
        pts = [(x * s, y * s) for x, y in points]
        self._paint(fill, lambda d: d.polygon(pts, fill=255))

    def text(self, xy, text, face, fill):
        s = SCALE
        scaled = ImageFont.truetype(face.path, face.size * s, index=getattr(face, "index", 0))
        self._paint(fill, lambda d: d.text((xy[0] * s, xy[1] * s), text, font=scaled, fill=255))

    def flatten(self, background):
        """The band over `background`; pixels no shape touched become the key."""
        size = (self.width, self.height)
        color = self.color.resize(size, Image.BOX)
        cover = self.cover.resize(size, Image.BOX)
        # Colours were pasted at full strength; reduce them with their coverage.
        solid = Image.composite(self.color, Image.new("RGB", self.color.size, background), self.cover)
        solid = solid.resize(size, Image.BOX)
        out = solid.copy()
        key = Image.new("RGB", size, KEY)
        untouched = cover.point(lambda v: 255 if v == 0 else 0)
        out.paste(key, (0, 0), untouched)
        return out


def stack(bands):
    width = bands[0].width
    out = Image.new("RGB", (width, sum(b.height for b in bands)))
    y = 0
    for band in bands:
        out.paste(band, (0, y))
        y += band.height
    return out


def text_width(face, text):
    return face.getbbox(text)[2] - face.getbbox(text)[0]


# ---- Title bar pieces -------------------------------------------------------

def app_icon():
    layer = Layer(24, 24)
    layer.rounded((0, 0, 24, 24), 6, ACCENT)
    layer.rounded((0, 12, 24, 24), 6, ACCENT_PRESSED)
    layer.rect((0, 12, 24, 18), ACCENT_PRESSED)
    layer.rounded((0, 0, 24, 14), 6, ACCENT)
    # A camera: body, viewfinder and lens.
    layer.rounded((5, 8, 19, 18), 2.5, WHITE)
    layer.rounded((8, 6, 12, 9), 1, WHITE)
    layer.ellipse((8.6, 9.6, 15.4, 16.4), ACCENT)
    layer.ellipse((10.4, 11.4, 13.6, 14.6), WHITE)
    return layer.flatten(TITLE_BAND)


def app_name():
    layer = Layer(82, 18)
    face = font(FONT_LATIN_BOLD, 13)
    layer.text((5, 0.5), "Tarnwick", face, TEXT)
    return layer.flatten(TITLE_BAND)


def app_min():
    bands = []
    for bg, ink in ((None, GREY), ((238, 242, 247), TEXT), ((226, 232, 240), TEXT), (None, (200, 206, 214))):
        layer = Layer(15, 24)
        if bg:
            layer.rounded((0, 4, 15, 20), 3, bg)
        layer.line([(3.5, 12.5), (11.5, 12.5)], ink, 1.4)
        bands.append(layer.flatten(TITLE_BAND))
    return stack(bands)


def app_close():
    bands = []
    for bg, ink in ((None, GREY), ((232, 17, 35), WHITE), ((197, 15, 31), WHITE), (None, (200, 206, 214))):
        layer = Layer(17, 18)
        if bg:
            layer.rounded((0, 0, 17, 18), 3, bg)
        layer.line([(5, 5.5), (12, 12.5)], ink, 1.4)
        layer.line([(12, 5.5), (5, 12.5)], ink, 1.4)
        bands.append(layer.flatten(TITLE_BAND))
    return stack(bands)


# ---- Banner and list title ----------------------------------------------------

def banner():
    width, height = 584, 140
    img = Image.new("RGB", (width, height))
    left, right = (24, 104, 206), (36, 164, 200)
    for x in range(width):
        t = x / (width - 1)
        col = tuple(int(round(a + (b - a) * t)) for a, b in zip(left, right))
        ImageDraw.Draw(img).line([(x, 0), (x, height)], fill=col)
    # Soft light shapes, and a lens on the right.
    glow = Image.new("L", (width * SCALE, height * SCALE), 0)
    d = ImageDraw.Draw(glow)
    s = SCALE
    d.ellipse((380 * s, -90 * s, 640 * s, 170 * s), fill=26)
    d.ellipse((300 * s, 70 * s, 470 * s, 240 * s), fill=18)
    for r, w in ((46, 3), (32, 3), (18, 0)):
        box = ((480 - r) * s, (70 - r) * s, (480 + r) * s, (70 + r) * s)
        if w:
            d.ellipse(box, outline=70, width=w * s)
        else:
            d.ellipse(box, fill=70)
    glow = glow.resize((width, height), Image.BOX)
    img = Image.composite(Image.new("RGB", (width, height), WHITE), img, glow)
    draw = ImageDraw.Draw(img)
    title = font(FONT_CJK, 30)
    draw.text((34, 34), "Tarnwick 看护", font=title, fill=WHITE)
    tagline = font(FONT_CJK, 15)
    draw.text((36, 84), "实时预览 · 移动侦测 · 录像存储 · 远程查看", font=tagline, fill=(222, 236, 250))
    # Rounded corners, keyed.
    layer = Layer(width, height)
    layer.rounded((0, 0, width, height), 8, (0, 0, 0))
    corners = layer.cover.resize((width, height), Image.BOX)
    backdrop = Image.new("RGB", (width, height), WHITE)
    out = Image.composite(img, backdrop, corners)
    out.paste(Image.new("RGB", (width, height), KEY), (0, 0), corners.point(lambda v: 255 if v == 0 else 0))
    return out


def cam_list_title():
    layer = Layer(584, 35)
    layer.rect((0, 0, 584, 35), (245, 247, 250))
    layer.rect((0, 34, 584, 35), LINE)
    layer.rounded((14, 11, 17, 24), 1.5, ACCENT)
    layer.text((25, 7.5), "摄像头列表", font(FONT_CJK, 14), TEXT)
    return layer.flatten(WHITE)


# ---- Buttons ------------------------------------------------------------------

def button_bands(width, height, looks, background, glyph=None):
    """One band per look: (fill, border or None, glyph colour)."""
    bands = []
    for fill, border, ink in looks:
        layer = Layer(width, height)
        if border:
            layer.rounded((0, 0, width, height), 4, fill, outline=border, width=1)
        else:
            layer.rounded((0, 0, width, height), 4, fill)
        if glyph:
            glyph(layer, ink, fill)
        bands.append(layer.flatten(background))
    return stack(bands)


PRIMARY = [(ACCENT, None, WHITE), (ACCENT_HOT, None, WHITE), (ACCENT_PRESSED, None, WHITE),
           (ACCENT_DISABLED, None, (240, 244, 248)), (ACCENT, ACCENT_PRESSED, WHITE)]
SECONDARY = [(WHITE, (201, 211, 223), TEXT_SOFT), ((244, 248, 254), ACCENT, ACCENT),
             ((227, 238, 251), ACCENT_PRESSED, ACCENT_PRESSED), ((243, 244, 246), (229, 231, 235), (200, 206, 214)),
             (WHITE, ACCENT, TEXT_SOFT)]
ROW = [(WHITE, (185, 208, 236), None), ((244, 248, 254), ACCENT, None), ((220, 234, 251), ACCENT_PRESSED, None),
       ((243, 244, 246), (209, 213, 219), None)]
ROW_DANGER = [(WHITE, (240, 190, 193), None), ((254, 243, 243), DANGER, None), ((252, 226, 227), (180, 35, 42), None),
              ((243, 244, 246), (209, 213, 219), None)]


def plus_glyph(layer, ink, fill):
    layer.line([(31, 15), (41, 15)], ink, 1.8)
    layer.line([(36, 10), (36, 20)], ink, 1.8)


def gear_glyph(layer, ink, fill):
    cx, cy = 26.0, 15.0
    teeth = []
    for i in range(16):
        angle = math.pi * 2 * i / 16
        r = 7.0 if i % 2 == 0 else 5.4
        teeth.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))
    layer.polygon(teeth, ink)
    layer.ellipse((cx - 5.4, cy - 5.4, cx + 5.4, cy + 5.4), ink)
    # The hole shows the button's own fill.
    layer.ellipse((cx - 2.4, cy - 2.4, cx + 2.4, cy + 2.4), fill)


# ---- List -------------------------------------------------------------------------

def row_highlight():
    layer = Layer(24, 40)
    layer.rect((0, 0, 24, 40), ROW_HIGHLIGHT)
    layer.rect((0, 0, 3, 40), ACCENT)
    layer.rect((0, 39, 24, 40), (207, 224, 245))
    return layer.flatten(WHITE)


def solid(width, height, color):
    return Image.new("RGB", (width, height), color)


def header_items():
    bands = []
    for fill in ((245, 247, 250), (237, 243, 251), (225, 235, 248), (245, 247, 250)):
        layer = Layer(16, 28)
        layer.rect((0, 0, 16, 28), fill)
        layer.rect((0, 27, 16, 28), LINE)
        layer.rect((15, 6, 16, 22), LINE)
        bands.append(layer.flatten(WHITE))
    return stack(bands)


def header_arrow():
    layer = Layer(9, 5)
    layer.polygon([(0, 0), (9, 0), (4.5, 5)], GREY)
    return layer.flatten(WHITE)


# ---- The description file ----------------------------------------------------------

FONT_UI = "Microsoft YaHei"


def rgb(c):
    return "%d,%d,%d" % c


def button_section(name, image, count, background, text, focus_text=None, disabled_text=None, font_value=None,
                   border=5):
    lines = ["[%s]" % name,
             "TransparentColor=" + rgb(KEY),
             "Image=" + image,
             "Border=%d" % border,
             "ImageCount=%d" % count,
             "ShowFocusRect=False",
             "BackgroundColor=" + rgb(background),
             "TextColor=" + rgb(text),
             "FocusTextColor=" + rgb(focus_text or text)]
    if disabled_text:
        lines.append("DisabledTextColor=" + rgb(disabled_text))
    lines.append("Font=" + (font_value or "%s,-12" % FONT_UI))
    return lines


def list_section(name):
    return ["[%s]" % name,
            "TransparentColor=" + rgb(KEY),
            "ItemImage=list_row_selected.bmp",
            "ItemBorder=4",
            "LeftMargin=12",
            "ShowFocusRect=False",
            "BorderColor=" + rgb(LINE),
            "HotBorderColor=180,205,235",
            "DisabledBorderColor=229,231,235",
            "TextColor=" + rgb(TEXT),
            "HotTextColor=17,24,39",
            "ItemBgColor=" + rgb(WHITE),
            "EvenItemBgColor=" + rgb(ROW_EVEN),
            "ItemBgImage=list_row.bmp",
            "EvenItemBgImage=list_row_even.bmp",
            "Font=%s,-14" % FONT_UI,
            "ItemLine=list_row_line.bmp"]


def config_lines():
    lines = ["; Tarnwick default skin, drawn by Paneline/default_skin/draw_default_skin.py",
             "[Default]",
             "Font=%s,-12" % FONT_UI,
             "BoldFont=%s,-12,B" % FONT_UI,
             "TransparentColor=" + rgb(KEY),
             "BackgroundColor=" + rgb(WHITE),
             "TextColor=" + rgb(TEXT),
             "HotTextColor=" + rgb(ACCENT),
             "DisabledTextColor=160,168,180",
             "BorderColor=213,219,227",
             "HotBorderColor=" + rgb(ACCENT),
             "DisabledBorderColor=229,231,235",
             "ShowFocusRect=False",
             "",
             "[Image]",
             "AppIcon=app_icon.bmp",
             "AppName=app_name.bmp",
             "Banner=banner.bmp"] + scroll_tab_tree_image_lines() + [""]
    sections = [
        button_section("DefaultButton", "button.bmp", 5, WHITE, TEXT, disabled_text=(160, 168, 180)),
        button_section("AppIconBtn", "app_icon.bmp", 1, TITLE_BAND, TEXT, border=0),
        button_section("AppNameBtn", "app_name.bmp", 1, TITLE_BAND, TEXT, border=0),
        button_section("AppMinBtn", "app_min.bmp", 4, TITLE_BAND, TEXT, border=0),
        button_section("AppCloseBtn", "app_close.bmp", 4, TITLE_BAND, TEXT, border=0),
        button_section("BannerBtn", "banner.bmp", 1, WHITE, WHITE, border=10),
        button_section("CamListTitleBtn", "cam_list_title.bmp", 1, WHITE, TEXT, border=0),
        button_section("AddDeviceBtn", "add_device.bmp", 5, WHITE, WHITE, disabled_text=(240, 244, 248),
                       font_value="%s,-13,B" % FONT_UI, border=6),
        button_section("SysSetBtn", "system_settings.bmp", 5, WHITE, TEXT, disabled_text=(160, 168, 180),
                       font_value="%s,-13" % FONT_UI, border=6),
        button_section("DeviceConfigBtn", "row_config.bmp", 4, ROW_HIGHLIGHT, ACCENT,
                       disabled_text=(160, 168, 180)),
        button_section("DeviceExportBtn", "row_export.bmp", 4, ROW_HIGHLIGHT, ACCENT,
                       disabled_text=(160, 168, 180)),
        button_section("DeviceDeleteBtn", "row_delete.bmp", 4, ROW_HIGHLIGHT, DANGER,
                       disabled_text=(160, 168, 180)),
        list_section("DefaultListCtrl"),
        list_section("DeviceListCtrl"),
        ["[DefaultHeaderCtrl]",
         "ItemImage=header_item.bmp",
         "ArrowImage=header_arrow.bmp",
         "ItemBorder=2",
         "TextColor=" + rgb(TEXT_SOFT),
         "Font=%s,-12" % FONT_UI],
    ]
    sections += control_sections() + scroll_tab_tree_sections()
    for section in sections:
        lines += section + [""]
    return lines


def images():
    return {
        "app_icon.bmp": app_icon(),
        "app_name.bmp": app_name(),
        "app_min.bmp": app_min(),
        "app_close.bmp": app_close(),
        "banner.bmp": banner(),
        "cam_list_title.bmp": cam_list_title(),
        "button.bmp": button_bands(80, 26, SECONDARY, WHITE),
        "add_device.bmp": button_bands(122, 30, PRIMARY, WHITE, plus_glyph),
        "system_settings.bmp": button_bands(122, 30, SECONDARY, WHITE, gear_glyph),
        "row_config.bmp": button_bands(58, 30, ROW, ROW_HIGHLIGHT),
        "row_export.bmp": button_bands(69, 30, ROW, ROW_HIGHLIGHT),
        "row_delete.bmp": button_bands(58, 30, ROW_DANGER, ROW_HIGHLIGHT),
        "list_row_selected.bmp": row_highlight(),
        "list_row.bmp": solid(16, 40, WHITE),
        "list_row_even.bmp": solid(16, 40, ROW_EVEN),
        "list_row_line.bmp": solid(16, 1, (237, 240, 244)),
        "header_item.bmp": header_items(),
        "header_arrow.bmp": header_arrow(),
    }


# ---- Dialog and standard controls ---------------------------------------------------

DIALOG_TOP_H = 30  # caption band; the frame image holds an active and an inactive half
DIALOG_EDGE = 6
INACTIVE_BAND = (241, 243, 246)


def dialog_top():
    halves = []
    for band in (TITLE_BAND, INACTIVE_BAND):
        layer = Layer(60, DIALOG_TOP_H)
        layer.rounded((0, 0, 60, DIALOG_TOP_H + 8), 6, band)
        halves.append(layer.flatten(WHITE))
    return stack(halves)


def dialog_bottom():
    halves = []
    for band in (TITLE_BAND, INACTIVE_BAND):
        layer = Layer(60, DIALOG_EDGE)
        layer.rounded((0, -8, 60, DIALOG_EDGE), 6, band)
        halves.append(layer.flatten(WHITE))
    return stack(halves)


def dialog_side():
    return stack([solid(DIALOG_EDGE, 8, TITLE_BAND), solid(DIALOG_EDGE, 8, INACTIVE_BAND)])


def caption_box(glyph, hot_fill):
    """Five looks: normal, hot, pressed, inactive, disabled."""
    looks = [(TITLE_BAND, TEXT_SOFT), (hot_fill, WHITE if hot_fill == DANGER else TEXT),
             ((203, 213, 225), TEXT), (INACTIVE_BAND, GREY), (TITLE_BAND, (203, 213, 225))]
    bands = []
    for fill, ink in looks:
        layer = Layer(26, 20)
        layer.rounded((0, 0, 26, 20), 4, fill)
        glyph(layer, ink)
        bands.append(layer.flatten(TITLE_BAND))
    return stack(bands)


def minimise_glyph(layer, ink):
    layer.line([(8, 13), (18, 13)], ink, 1.4)


def maximise_glyph(layer, ink):
    layer.rounded((8, 5, 18, 15), 1, TITLE_BAND, outline=ink, width=1.2)


def restore_glyph(layer, ink):
    layer.rounded((10, 4, 19, 12), 1, TITLE_BAND, outline=ink, width=1.2)
    layer.rounded((7, 7, 16, 15), 1, TITLE_BAND, outline=ink, width=1.2)


def close_glyph(layer, ink):
    layer.line([(9, 6), (17, 14)], ink, 1.4)
    layer.line([(17, 6), (9, 14)], ink, 1.4)


def state_box(round_box, checked_glyph):
    """Four looks (normal, hot, pressed, disabled) per check state."""
    looks = [((201, 211, 223), WHITE), (ACCENT, (244, 248, 254)), (ACCENT_PRESSED, (227, 238, 251)),
             ((229, 231, 235), (243, 244, 246))]
    bands = []
    for state in range(3 if not round_box else 2):
        for border, fill in looks:
            layer = Layer(16, 16)
            radius = 8 if round_box else 3
            layer.rounded((1, 1, 15, 15), radius, fill, outline=border, width=1)
            ink = border if border != (201, 211, 223) else ACCENT
            if state == 1:
                checked_glyph(layer, ink)
            elif state == 2:
                layer.rect((4.5, 7.2, 11.5, 8.8), ink)
            bands.append(layer.flatten(WHITE))
    return stack(bands)


def tick_glyph(layer, ink):
    layer.line([(4.5, 8.2), (7, 10.8), (11.8, 5.2)], ink, 1.6)


def dot_glyph(layer, ink):
    layer.ellipse((5, 5, 11, 11), ink)


def combo_arrows():
    bands = []
    for ink in (TEXT_SOFT, ACCENT, ACCENT_PRESSED, (203, 213, 225)):
        layer = Layer(9, 5)
        layer.polygon([(0, 0), (9, 0), (4.5, 5)], ink)
        bands.append(layer.flatten(WHITE))
    return stack(bands)


def combo_faces():
    """The drop-down button's face. It covers the frame's top, right and
    bottom edges and the cut corner pixels at the right, so those stay the
    key colour: the combo box's outline (and its hover colour) shows through
    whole."""
    bands = []
    for fill in (WHITE, (244, 248, 254), (227, 238, 251), (243, 244, 246)):
        layer = Layer(19, 20)
        layer.rect((0, 1, 17, 19), fill)
        layer.rect((17, 2, 18, 18), fill)
        layer.rect((0, 3, 1, 17), LINE)
        bands.append(layer.flatten(WHITE))
    return stack(bands)


def progress_track():
    layer = Layer(12, 12)
    layer.rounded((0, 0, 12, 12), 4, (237, 241, 246), outline=LINE, width=1)
    return layer.flatten(WHITE)


def progress_chunk():
    layer = Layer(8, 10)
    layer.rect((0, 0, 7, 10), ACCENT)
    layer.rect((7, 0, 8, 10), ACCENT_HOT)
    return layer.flatten(WHITE)


def slider_channel():
    layer = Layer(12, 6)
    layer.rounded((0, 0, 12, 6), 3, (213, 219, 227))
    return layer.flatten(WHITE)


def slider_thumbs():
    bands = []
    for fill, border in ((WHITE, ACCENT), (ACCENT_HOT, ACCENT_HOT), (WHITE, ACCENT), (WHITE, ACCENT_PRESSED),
                         ((243, 244, 246), (203, 213, 225))):
        layer = Layer(12, 20)
        layer.rounded((0, 0, 12, 20), 5, fill, outline=border, width=1.4)
        bands.append(layer.flatten(WHITE))
    return stack(bands)


def control_sections():
    colours = ["BorderColor=213,219,227", "HotBorderColor=" + rgb(ACCENT), "DisabledBorderColor=229,231,235"]
    font = "Font=%s,-12" % FONT_UI
    return [
        ["[DefaultDialog]", "TransparentColor=" + rgb(KEY),
         "FrameTopImage=dialog_top.bmp", "FrameBottomImage=dialog_bottom.bmp",
         "FrameLeftImage=dialog_side.bmp", "FrameRightImage=dialog_side.bmp",
         "FrameTopLeft=8", "FrameTopRight=8", "FrameBottomLeft=8", "FrameBottomRight=8",
         "MinBoxImage=dialog_min.bmp", "MaxBoxImage1=dialog_max.bmp", "MaxBoxImage2=dialog_restore.bmp",
         "CloseBoxImage=dialog_close.bmp",
         "MinBoxOffsetX=-66", "MinBoxOffsetY=5", "MinBoxNoMaxOffsetX=-38", "MinBoxNoMaxOffsetY=5",
         "MaxBoxOffsetX=-38", "MaxBoxOffsetY=5", "CloseBoxOffsetX=-10", "CloseBoxOffsetY=5",
         "MinBoxShowInvalid=False", "MaxBoxShowInvalid=False",
         "IconOffsetX=10", "IconOffsetY=7", "CaptionDraw=True", "CaptionOffsetX=32", "CaptionOffsetY=7",
         "CaptionFont=%s,-13,B" % FONT_UI, "CaptionActiveColor=" + rgb(TEXT), "CaptionInactiveColor=" + rgb(GREY)],
        ["[DefaultLabel]", "BackgroundColor=" + rgb(WHITE), "TextColor=" + rgb(TEXT), font],
        ["[DefaultLink]", "BackgroundColor=" + rgb(WHITE), "NormalColor=" + rgb(ACCENT),
         "HoveredColor=" + rgb(ACCENT_PRESSED), font, "HoveredFont=%s,-12,U" % FONT_UI],
        ["[DefaultCheck]", "TransparentColor=" + rgb(KEY), "Image=check.bmp", "ShowFocusRect=False",
         "BackgroundColor=" + rgb(WHITE), "TextColor=" + rgb(TEXT), "DisabledTextColor=160,168,180", font],
        ["[DefaultRadio]", "TransparentColor=" + rgb(KEY), "Image=radio.bmp", "ShowFocusRect=False",
         "BackgroundColor=" + rgb(WHITE), "TextColor=" + rgb(TEXT), "DisabledTextColor=160,168,180", font],
        ["[DefaultEdit]", "BackgroundColor=" + rgb(WHITE)] + colours +
        ["TextBgColor=" + rgb(WHITE), "DisabledTextBgColor=243,244,246", "TextColor=" + rgb(TEXT),
         "DisabledTextColor=160,168,180", font, "RoundBorder=True"],
        ["[DefaultComboBox]", "TransparentColor=" + rgb(KEY), "BackgroundImage=combo_face.bmp",
         "Image=combo_arrow.bmp", "BackgroundColor=" + rgb(WHITE)] + colours +
        ["TextColor=" + rgb(TEXT), "DisabledTextColor=160,168,180", font, "RoundBorder=True"],
        ["[DefaultListBox]", "TransparentColor=" + rgb(KEY), "ItemImage=list_row_selected.bmp", "ItemBorder=4",
         "LeftMargin=6", "ShowFocusRect=False"] + colours +
        ["TextColor=" + rgb(TEXT), "HotTextColor=17,24,39",
         # The list box reads its item background from this key.
         "ItemTextColorItemBgColor=" + rgb(WHITE), "EvenItemBgColor=" + rgb(ROW_EVEN), font],
        ["[DefaultProgressCtrl]", "TransparentColor=" + rgb(KEY), "TrackImage=progress_track.bmp",
         "ChunkImage=progress_chunk.bmp", "TrackBorder=2", "BackgroundColor=" + rgb(WHITE),
         "TextColor=" + rgb(TEXT), font],
        ["[DefaultSliderCtrl]", "TransparentColor=" + rgb(KEY), "ChannelImage=slider_channel.bmp",
         "ThumbImage=slider_thumb.bmp", "ChannelBorder=3", "ShowFocusRect=False",
         "BackgroundColor=" + rgb(WHITE)],
    ]


def control_images():
    return {
        "dialog_top.bmp": dialog_top(),
        "dialog_bottom.bmp": dialog_bottom(),
        "dialog_side.bmp": dialog_side(),
        "dialog_min.bmp": caption_box(minimise_glyph, (220, 232, 246)),
        "dialog_max.bmp": caption_box(maximise_glyph, (220, 232, 246)),
        "dialog_restore.bmp": caption_box(restore_glyph, (220, 232, 246)),
        "dialog_close.bmp": caption_box(close_glyph, DANGER),
        "check.bmp": state_box(False, tick_glyph),
        "radio.bmp": state_box(True, dot_glyph),
        "combo_face.bmp": combo_faces(),
        "combo_arrow.bmp": combo_arrows(),
        "progress_track.bmp": progress_track(),
        "progress_chunk.bmp": progress_chunk(),
        "slider_channel.bmp": slider_channel(),
        "slider_thumb.bmp": slider_thumbs(),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_default_skin.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, image in {**images(), **control_images(), **scroll_tab_tree_images()}.items():
        if SEE_THROUGH in (c for _, c in image.getcolors(image.width * image.height)):
            sys.exit("%s uses the main window's see-through green" % name)
        image.save(os.path.join(folder, name), "BMP")
    text = "\r\n".join(config_lines()) + "\r\n"
    temporary = os.path.join(folder, "config.ini.new")
    with open(temporary, "w", encoding="ascii", newline="") as out:
        out.write(text)
    os.replace(temporary, os.path.join(folder, "config.ini"))


# ---- Scroll bars, tabs and trees ----------------------------------------------

SCROLL_TILE = 16  # the scroll bar's tile: the bitmap is 9 tiles wide, 3 high
SCROLL_TRACK = (241, 244, 248)
SCROLL_STATES = ((203, 213, 225), (148, 163, 184), ACCENT)  # normal, hot, pressed


def scroll_arrow_tile(direction, ink):
    """An arrow on the track colour, pointing up, down, left or right."""
    t = SCROLL_TILE
    layer = Layer(t, t)
    layer.rect((0, 0, t, t), SCROLL_TRACK)
    a, b, m = 5, 11, t / 2
    points = {"up": [(a, 10), (b, 10), (m, 6)], "down": [(a, 6), (b, 6), (m, 10)],
              "left": [(10, a), (10, b), (6, m)], "right": [(6, a), (6, b), (10, m)]}[direction]
    layer.polygon(points, ink)
    return layer.flatten(SCROLL_TRACK)


def scroll_thumb_tile(vertical, fill):
    t = SCROLL_TILE
    layer = Layer(t, t)
    layer.rect((0, 0, t, t), SCROLL_TRACK)
    # Rounded ends inside the 7-pixel caps; the middle repeats.
    box = (4, 1, 12, t - 1) if vertical else (1, 4, t - 1, 12)
    layer.rounded(box, 4, fill)
    return layer.flatten(SCROLL_TRACK)


def scroll_bar_tiles():
    """Columns: up, down, thumb, track (vertical); left, right, thumb, track
    (horizontal); the corner. Rows: normal, hot, pressed."""
    t = SCROLL_TILE
    out = Image.new("RGB", (9 * t, 3 * t), SCROLL_TRACK)
    for row, ink in enumerate(SCROLL_STATES):
        tiles = [scroll_arrow_tile("up", ink), scroll_arrow_tile("down", ink), scroll_thumb_tile(True, ink),
                 solid(t, t, SCROLL_TRACK), scroll_arrow_tile("left", ink), scroll_arrow_tile("right", ink),
                 scroll_thumb_tile(False, ink), solid(t, t, SCROLL_TRACK), solid(t, t, SCROLL_TRACK)]
        for column, tile in enumerate(tiles):
            out.paste(tile, (column * t, row * t))
    return out


def tab_tops():
    bands = []
    for fill, line in ((ROW_EVEN, LINE), (ROW_HIGHLIGHT, (207, 224, 245)), (WHITE, LINE)):
        layer = Layer(16, 28)
        layer.rounded((0, 0, 16, 32), 5, fill, outline=line, width=1)
        bands.append(layer.flatten(WHITE))
    return stack(bands)


def tab_body():
    layer = Layer(16, 16)
    layer.rect((0, 0, 16, 16), LINE)
    layer.rect((1, 1, 15, 15), WHITE)
    return layer.flatten(WHITE)


def tree_check_box(checked):
    layer = Layer(13, 13)
    if checked:
        layer.rounded((0, 0, 13, 13), 3, ACCENT)
        layer.line([(3, 6.5), (5.5, 9), (10, 4)], WHITE, 1.6)
    else:
        layer.rounded((0, 0, 13, 13), 3, WHITE, outline=(148, 163, 184), width=1)
    return layer.flatten(WHITE)


def tree_button(expanded):
    layer = Layer(9, 9)
    if expanded:
        layer.polygon([(0, 2), (9, 2), (4.5, 7)], GREY)
    else:
        layer.polygon([(2, 0), (2, 9), (7, 4.5)], GREY)
    return layer.flatten(WHITE)


def scroll_tab_tree_image_lines():
    return ["ScrollBar=scroll_bar.bmp", "checkedcbintrees=tree_checked.bmp", "cbintrees=tree_unchecked.bmp",
            "treeexpand=tree_expand.bmp", "treecollapse=tree_collapse.bmp"]


def scroll_tab_tree_sections():
    font = "Font=%s,-12" % FONT_UI
    return [
        ["[DefaultTabCtrl]", "TransparentColor=" + rgb(KEY), "TopImage=tab_top.bmp", "BodyImage=tab_body.bmp",
         "TopBorder=5", "BodyBorder=2", "TabSpace=2", "BackgroundColor=" + rgb(WHITE),
         "TextColor=" + rgb(TEXT_SOFT), "HotTextColor=" + rgb(TEXT), font],
        ["[DefaultTreeCtrl]", "TransparentColor=" + rgb(KEY), "BorderColor=213,219,227",
         "HotBorderColor=" + rgb(ACCENT), "DisabledBorderColor=229,231,235", font,
         "TreeBgColor=" + rgb(WHITE), "TextColor=" + rgb(TEXT), "SelectedItemBgColor=" + rgb(ROW_HIGHLIGHT),
         "FontSelected=%s,-12,B" % FONT_UI],
    ]


def scroll_tab_tree_images():
    return {
        "scroll_bar.bmp": scroll_bar_tiles(),
        "tab_top.bmp": tab_tops(),
        "tab_body.bmp": tab_body(),
        "tree_checked.bmp": tree_check_box(True),
        "tree_unchecked.bmp": tree_check_box(False),
        "tree_expand.bmp": tree_button(True),
        "tree_collapse.bmp": tree_button(False),
    }


if __name__ == "__main__":
    main()
