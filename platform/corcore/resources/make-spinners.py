#!/usr/bin/env python3
"""Writes the two animated spinners of the data source rows (pictures/spinner-*.gif).

Run it from this folder after changing a spinner; the GIFs are kept in the tree so that the build
needs no image tool. Each is a ring of dots whose bright dot walks round, 32 x 32 pixels (the rows
show them at half size), one frame per step.
"""
import math
import struct

SIZE = 32
FRAMES = 12


def lzw_encode(pixels, min_code_size):
    """The GIF flavour of LZW: variable code width, a clear code whenever the table is full."""
    clear = 1 << min_code_size
    end = clear + 1
    table = {bytes([value]): value for value in range(clear)}
    next_code = end + 1
    width = min_code_size + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    emit(clear)
    current = b""
    for value in pixels:
        candidate = current + bytes([value])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {bytes([v]): v for v in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        current = bytes([value])
    if current:
        emit(table[current])
    emit(end)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def frame_pixels(step, dots, radius, dot_radius):
    pixels = bytearray(SIZE * SIZE)
    centre = (SIZE - 1) / 2.0
    for dot in range(dots):
        angle = 2 * math.pi * dot / dots - math.pi / 2
        cx = centre + radius * math.cos(angle)
        cy = centre + radius * math.sin(angle)
        # Palette 1 is the brightest; the dots behind the bright one fade through 2 and 3.
        age = (step - dot) % dots
        colour = 1 if age == 0 else 2 if age <= 2 else 3
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= dot_radius ** 2:
                    pixels[y * SIZE + x] = colour
    return bytes(pixels)


def write_spinner(path, palette, dots, radius, dot_radius, delay_cs):
    colour_table = b"".join(bytes(rgb) for rgb in palette)
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", SIZE, SIZE, 0xF1, 0, 0)  # global table of 4 colours
    gif += colour_table
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for step in range(FRAMES):
        # Disposal 2 and colour 0 transparent, so each frame is drawn on a clear background.
        gif += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, delay_cs, 0, 0)
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        gif += b"\x02" + sub_blocks(lzw_encode(frame_pixels(step % dots, dots, radius, dot_radius), 2))
    gif += b"\x3B"
    with open(path, "wb") as out:
        out.write(gif)


if __name__ == "__main__":
    write_spinner("pictures/spinner-refresh.gif",
                  [(255, 255, 255), (54, 126, 156), (120, 170, 190), (200, 222, 230)], 12, 11, 3.2, 8)
    write_spinner("pictures/spinner-live-query.gif",
                  [(255, 255, 255), (230, 120, 40), (240, 170, 120), (250, 215, 190)], 12, 11, 3.2, 8)
