#!/usr/bin/env python3
"""Writes the eject helper's icons (run once in this folder; the .ico files are kept beside it).

Each icon holds two images, 32x32 and 16x16, drawn from one picture (tools/icons/ico_file.py).
  eject.ico        107  an upward arrow above a bar, on a notebook's lid ("Eject PC")
  eject_sleep.ico  132  the same with a crescent moon ("Eject PC and Sleep")
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'icons'))
from ico_file import GREY, NAVY, YELLOW, write  # noqa: E402

EJECT = [('rect', (3, 24, 29, 29), GREY),     # the docking bar
         ('triangle', (16, 3, 9), NAVY),      # the arrow's head: apex x, top y, height
         ('rect', (12, 12, 20, 18), NAVY),    # its shaft
         ('rect', (7, 19, 25, 22), NAVY)]     # the bar it points away from

write('eject.ico', EJECT)
write('eject_sleep.ico', EJECT + [('moon', (25, 7, 5.5), YELLOW)])
