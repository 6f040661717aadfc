#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into seeds/<target>/.

Each seed is a short scripted exchange in the target's input format that
reaches a path random bytes find late: the settings items (get 82, set 83)
for every login type, and the peer sessions' relayed paths (the device as
relay, a turn session, a ping session, an address probe), and skin files
whose sizes lie at the edges of the int range. scripts/fuzz
hands these folders to the targets beside their growing corpora.
Run again after a change of an input format; the outputs are kept in git.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# nv_command_fuzzer: byte 0 = login type << 3 | client id; then records
# {u8 code, u16 length, payload}.
def nv_record(code, payload):
    return bytes([code]) + struct.pack("<H", len(payload)) + payload


def get_items(echo, keys):
    body = struct.pack("<IB3x", echo, len(keys))
    for key in keys:
        body += key.encode().ljust(64, b"\0")
    return nv_record(82, body)


def set_items(items):
    body = bytes([len(items)])
    for key, value in items:
        body += key.encode().ljust(64, b"\0") + value.encode().ljust(256, b"\0")
    return nv_record(83, body)


def control(sub, value):
    return nv_record(77, struct.pack("<BBxxI", sub, value, 0))


LOGIN_TYPES = {"local": 0, "watcher": 1, "remote": 2}
for label, login_type in LOGIN_TYPES.items():
    head = bytes([login_type << 3 | 1])
    write("nv_command_fuzzer", f"items-{label}.bin", head
          + get_items(7, ["KEY_PASSWORD", "I1", "I2", "I3", "KEY_ALARM", "KEY_CAMNAME"])
          + set_items([("KEY_PASSWORD", "n3w-secret"), ("KEY_ALARM", "KEY_OFF"),
                       ("KEY_CAMNAME", "前门"), ("KEY_RECORD", "KEY_ON")])
          + get_items(8, ["KEY_PASSWORD"])
          + control(3, 1))
    write("nv_command_fuzzer", f"items-edges-{label}.bin", head
          + get_items(1, [])
          + get_items(2, ["K" * 64, "I9", "I"])
          + set_items([("k" * 64, "v" * 256)])
          + nv_record(83, b"\x02" + b"\0" * 320))  # one item short


# peer_session_fuzzer: records {u8 selector, u16 tick step, u8 length, bytes};
# selector = code index << 3 | sender. Senders: 0 viewer 203.0.113.5:5555,
# 1 relay 203.0.113.6:6666, 2 t, 3 u, 4 stranger, 5 rendezvous server,
# 6 bridge. Code index: 0 65, 1 66, 2 82, 3 83, 4 84, 5 85, 6 86, 7 bridge
# output (its first byte picks the bridge port 30001 + byte).
VIEWER, RELAY, T, U, STRANGER, SERVER, BRIDGE = range(7)
DIRECT, RELAYED, REQUEST, PROBE, RELAY_T, RELAY_U, READY, OUTPUT = range(8)


def rec(code, sender, payload, step=0):
    return bytes([code << 3 | sender]) + struct.pack("<HB", step, len(payload)) + payload


def session_request(session_id, mode):
    return struct.pack(">II", 0xCB007106, 0xCB007105) + struct.pack("<I", session_id) \
        + struct.pack(">HHH", 5555, 6666, 0) + bytes([0, mode])


def relayed(session_id, leg, data):
    return struct.pack("<IB3x", session_id, leg) + data


UDT_LIKE = bytes(range(16)) * 3

write("peer_session_fuzzer", "device-as-relay.bin",
      rec(RELAY_T, T, struct.pack("<I", 7))
      + rec(RELAY_U, U, struct.pack("<I", 7), 10)
      + rec(RELAYED, U, relayed(7, 0, UDT_LIKE), 10)
      + rec(RELAYED, T, relayed(7, 1, UDT_LIKE), 10)
      + rec(RELAYED, STRANGER, relayed(7, 0, UDT_LIKE), 10)
      + rec(RELAY_T, STRANGER, struct.pack("<I", 8), 30000))
write("peer_session_fuzzer", "turn-session.bin",
      rec(REQUEST, SERVER, session_request(9, 1))
      + rec(READY, RELAY, struct.pack("<I4x", 9), 100)
      + rec(RELAYED, RELAY, relayed(9, 2, UDT_LIKE), 10)
      + rec(OUTPUT, BRIDGE, b"\0" + UDT_LIKE, 10)
      + rec(RELAYED, STRANGER, relayed(9, 2, UDT_LIKE), 10)
      + rec(DIRECT, VIEWER, UDT_LIKE, 0xFFFF))
write("peer_session_fuzzer", "ping-session-then-relay.bin",
      rec(REQUEST, SERVER, session_request(11, 0))
      + rec(PROBE, VIEWER, struct.pack("<IHBB", 11, 0, 0, 0), 50)
      + rec(DIRECT, VIEWER, UDT_LIKE, 10)
      + rec(OUTPUT, BRIDGE, b"\0" + UDT_LIKE, 10)
      + rec(REQUEST, SERVER, session_request(12, 0), 10)
      + rec(DIRECT, STRANGER, UDT_LIKE, 1000)
      + rec(DIRECT, STRANGER, b"", 2000)
      + rec(DIRECT, STRANGER, b"", 4000)
      + rec(READY, RELAY, struct.pack("<I4x", 12), 100)
      + rec(RELAYED, RELAY, relayed(12, 2, UDT_LIKE), 10))
write("peer_session_fuzzer", "address-probes.bin",
      rec(PROBE, STRANGER, struct.pack("<IHBB", 5, 22, 2, 0))
      + rec(PROBE, STRANGER, struct.pack("<IHBB", 6, 22, 2, 0), 10)
      + rec(PROBE, STRANGER, struct.pack("<IHBB", 7, 0, 2, 0), 9000)
      + rec(OUTPUT, BRIDGE, b"\0" + UDT_LIKE, 10)
      + rec(PROBE, VIEWER, struct.pack("<IHBB", 0, 0, 0, 0), 10))

# skin_file_fuzzer: the text of a skin file, read beside the images "a.bmp"
# (12 x 36) and "b.bmp" (1 x 1). The seeds name them in the sections the
# target draws, with sizes at the edges of the int range.
SKIN_DEFAULTS = ("[Default]\r\nFont=Tahoma,-12,B\r\nTransparentColor=255,0,255\r\n"
                 "BackgroundColor=236,240,244\r\n[Image]\r\nitem=a.bmp\r\n[Color]\r\nline=1,2,3\r\n"
                 "[Font]\r\ntitle=Arial,16,BIU\r\n")


def skin(header_border, button_border, count, top_border):
    return (SKIN_DEFAULTS
            + "[DefaultHeaderCtrl]\r\nItemImage=a.bmp\r\nArrowImage=b.bmp\r\nItemBorder=%s\r\n" % header_border
            + "[DefaultButton]\r\nImage=a.bmp\r\nBorder=%s\r\nImageCount=%s\r\nLeftMargin=%s\r\n"
            % (button_border, count, button_border)
            + "[DefaultTabCtrl]\r\nTopImage=a.bmp\r\nBodyImage=b.bmp\r\nTopBorder=%s\r\nBodyBorder=%s\r\n"
            "TabSpace=%s\r\n" % (top_border, top_border, top_border)
            + "[DefaultDialog]\r\nFrameTopImage=a.bmp\r\nFrameBottomImage=a.bmp\r\nFrameLeftImage=b.bmp\r\n"
            "FrameRightImage=b.bmp\r\nFrameTopLeft=%s\r\nFrameTopRight=%s\r\n" % (top_border, top_border)).encode()


write("skin_file_fuzzer", "plain.ini", skin(2, 3, 4, 1))
write("skin_file_fuzzer", "largest.ini", skin(2147483647, 2147483647, 2147483647, 2147483647))
write("skin_file_fuzzer", "negative.ini", skin(-1, -2147483648, -3, -2147483647))
write("skin_file_fuzzer", "zero.ini", skin(0, 0, 0, 0))
