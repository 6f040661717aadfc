/*
 * Builds the parts every registered template is made of: a Tahoma 8 dialog through DS_SETFONT, and
 * each control with its class, id, place and size in dialog units, and style.
 */
#include "ui/dialog_template_parts.h"

DialogTemplate tahoma_dialog(const char* caption, int cx, int cy, DWORD style) {
  DialogTemplate t;
  t.style = style | DS_SETFONT;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  t.font_face = "Tahoma";
  t.font_points = 8;
  return t;
}

DialogItemTemplate dialog_item(const char* cls, const char* text, int id, int x, int y, int cx, int cy,
                               DWORD style, bool visible) {
  DialogItemTemplate t;
  t.class_name = cls;
  t.text = text;
  t.id = id;
  t.x = x;
  t.y = y;
  t.cx = cx;
  t.cy = cy;
  t.style = style | (visible ? WS_VISIBLE : 0);
  return t;
}
