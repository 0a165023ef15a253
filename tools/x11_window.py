#!/usr/bin/env python3
"""Looks at and closes an X window of another program, for the Windows build's checks under Wine.

  x11_window.py pixels WINDOW x,y ...   prints "x,y=RRGGBB" per point, in client-area coordinates
  x11_window.py shot WINDOW FILE.png    writes a screenshot of the client area (RGB PNG)
  x11_window.py close WINDOW            asks it to close as a window manager does (WM_DELETE_WINDOW)

DISPLAY names the display; libX11 is used through ctypes. The client area is the program's 880 x 476:
a window bigger than that holds its frame too, with equal borders left, right and below.
"""
import ctypes
import ctypes.util
import struct
import sys
import zlib

CLIENT_WIDTH = 880
CLIENT_HEIGHT = 476
CLIENT_MESSAGE = 33
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XImageHead(ctypes.Structure):
    """The leading fields of Xlib's XImage."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


def ignore_error(_display, _event):
    return 0


def open_x11():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(ignore_error)
    x11.XSetErrorHandler(handler)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("x11_window: cannot open the display")
    return x11, display, handler


def client_origin(x11, display, window):
    """The client area's top-left corner inside the X window (its frame's left and top)."""
    root = ctypes.c_ulong()
    x = ctypes.c_int()
    y = ctypes.c_int()
    width = ctypes.c_uint()
    height = ctypes.c_uint()
    border = ctypes.c_uint()
    depth = ctypes.c_uint()
    if not x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                            ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
        sys.exit("x11_window: no such window")
    frame = max(0, (width.value - CLIENT_WIDTH) // 2)
    top = max(0, height.value - CLIENT_HEIGHT - frame)
    return frame, top


def pixels(x11, display, window, points):
    frame, top = client_origin(x11, display, window)
    for point in points:
        px, py = (int(v) for v in point.split(","))
        image = x11.XGetImage(display, window, px + frame, py + top, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            print("%s=none" % point)
            continue
        print("%s=%06X" % (point, x11.XGetPixel(image, 0, 0) & 0xFFFFFF))


def write_png(path, width, height, rows):
    """rows: one bytes object of width * 3 RGB bytes per line."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every line
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                  + chunk(b"IEND", b""))


def shot(x11, display, window, path):
    frame, top = client_origin(x11, display, window)
    image = x11.XGetImage(display, window, frame, top, CLIENT_WIDTH, CLIENT_HEIGHT, ALL_PLANES, Z_PIXMAP)
    if not image:
        sys.exit("x11_window: the window's client area cannot be read")
    head = XImageHead.from_address(image)
    rows = []
    if head.bits_per_pixel == 32 and head.byte_order == 0:  # 0x00RRGGBB words, least significant byte first
        data = ctypes.string_at(head.data, head.bytes_per_line * CLIENT_HEIGHT)
        for y in range(CLIENT_HEIGHT):
            line = data[y * head.bytes_per_line:y * head.bytes_per_line + CLIENT_WIDTH * 4]
            row = bytearray(CLIENT_WIDTH * 3)
            row[0::3] = line[2::4]
            row[1::3] = line[1::4]
            row[2::3] = line[0::4]
            rows.append(bytes(row))
    else:
        for y in range(CLIENT_HEIGHT):
            row = bytearray()
            for x in range(CLIENT_WIDTH):
                p = x11.XGetPixel(image, x, y)
                row += bytes(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
            rows.append(bytes(row))
    x11.XDestroyImage(image)
    write_png(path, CLIENT_WIDTH, CLIENT_HEIGHT, rows)


def close(x11, display, window):
    event = Event()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("pixels", "shot", "close") or \
            (sys.argv[1] == "shot" and len(sys.argv) != 4):
        sys.exit(__doc__)
    x11, display, _handler = open_x11()
    window = int(sys.argv[2], 0)
    if sys.argv[1] == "pixels":
        pixels(x11, display, window, sys.argv[3:])
    elif sys.argv[1] == "shot":
        shot(x11, display, window, sys.argv[3])
    else:
        close(x11, display, window)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
