#!/usr/bin/env python3
"""Writes the benchmark's pledge drive: a QVL.CTL that sends the bulletins to
OUT and a QVL.DAT of 50 listed doors of every status."""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent / "drive"


def counted(record, offset, width, text):
    data = text.encode("ascii")[:width]
    record[offset] = len(data)
    record[offset + 1 : offset + 1 + len(data)] = data


control = bytearray(486)
counted(control, 109, 40, "OUT")
counted(control, 150, 12, "QVLCOL.ANS")
counted(control, 163, 12, "QVLPLAIN.ASC")

doors = bytearray()
for slot in range(1, 51):
    record = bytearray(438)
    counted(record, 9, 40, f"Door number {slot}")
    record[50] = slot % 6
    cost = 0 if slot % 7 == 0 else 20 + slot * 3
    struct.pack_into("<HHH", record, 51, cost, slot * 4, slot * 2)
    doors += record

here.mkdir(exist_ok=True)
(here / "QVL.CTL").write_bytes(control)
(here / "QVL.DAT").write_bytes(doors)
