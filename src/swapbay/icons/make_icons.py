#!/usr/bin/env python3
"""Writes the Swapbay program's icons (run once in this folder; the .ico files are kept beside it).

Each icon holds a 32x32 and a 16x16 image drawn from one picture (tools/icons/ico_file.py).
  program.ico   106  a drive bay: a grey drive in its slot with a green activity light
  password.ico  102  a padlock
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'icons'))
from ico_file import BLACK, GREY, LIME, OLIVE, SILVER, YELLOW, write  # noqa: E402

BAY = [('rect', (2, 8, 30, 25), BLACK),       # the bay's opening
       ('rect', (4, 10, 28, 23), SILVER),     # the drive in it
       ('rect', (6, 15, 20, 18), GREY),       # its slot
       ('rect', (23, 15, 26, 18), LIME)]      # its activity light

PADLOCK = [('ring', (16, 12, 6, 9), GREY),    # the shackle
           ('rect', (6, 14, 26, 30), OLIVE),  # the body's edge
           ('rect', (8, 16, 24, 28), YELLOW),  # the body
           ('disc', (16, 21, 2.5), BLACK),    # the keyhole
           ('rect', (15, 22, 17, 26), BLACK)]

write('program.ico', BAY)
write('password.ico', PADLOCK)
