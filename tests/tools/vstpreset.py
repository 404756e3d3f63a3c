"""Writes a VST 3 preset file (.vstpreset) around a component state, as a host saves a user preset.

    vstpreset.py CLASS_ID STATE OUT

CLASS_ID: the processor's class id, 32 hexadecimal digits (as `k3host info` prints it);
STATE: the component's state bytes (`k3host process ... --state-out STATE`).
The file: "VST3", version 1, the class id in ASCII, the offset of the chunk list; the component
state ("Comp"); an empty controller state ("Cont"); the chunk list. Little-endian throughout.
"""
import struct
import sys


def main():
    if len(sys.argv) != 4 or len(sys.argv[1]) != 32:
        sys.exit(__doc__)
    class_id, state_path, out_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(state_path, "rb") as f:
        state = f.read()
    header = 4 + 4 + 32 + 8
    comp_offset, comp_size = header, len(state)
    cont_offset = comp_offset + comp_size
    chunks = [(b"Comp", comp_offset, comp_size), (b"Cont", cont_offset, 0)]
    out = b"VST3" + struct.pack("<i", 1) + class_id.encode("ascii") + struct.pack("<q", cont_offset)
    out += state
    out += b"List" + struct.pack("<i", len(chunks))
    for tag, offset, size in chunks:
        out += tag + struct.pack("<qq", offset, size)
    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
