#!/usr/bin/python3
"""Reads the binary array files of a run (ao.head_pm.0001, ao.v_pm.0001, ...) with numpy.

A file is a run of records, each framed by its length in bytes (4 bytes, little-endian) before and
after it. Record 1 is the 80-character header: the description in columns 1-55 (for a result of an
output time, that time as its first word), "#!TNW", the version, the byte order "LE", the value
type ("I04", "R04", "R08": 4-byte integers, 4- or 8-byte reals), the number of components in two
digits and the number of values in ten. Each further record holds one component's values, one per
node or element. A file of the legacy layout has a header without these fields and one record of
all components per item; it does not say its value type, and is refused.

As a program:
    scripts/tnwresult.py FILE...            per file one line: its description, value type,
                                            components and count, each component's least and
                                            greatest value
    scripts/tnwresult.py --values FILE...   that line after "# ", then the values, one line per item,
                                            one column per component
As a module (with scripts/ on the path):
    import tnwresult
    header, values = tnwresult.read("ao.v_pm.0001")
    # values: shape (count,) for one component, (count, components) for more;
    # header: "description", "time" (its first word), "type", "components", "count"
"""

import sys

import numpy as np

TYPES = {"I04": "<i4", "R04": "<f4", "R08": "<f8"}
HEADER_LENGTH = (80).to_bytes(4, "little")


class FormatError(Exception):
    pass


def records(raw, name):
    """The records of the file's bytes, each as a memoryview. A record longer than a length word
    holds is written as subrecords: a negative leading length continues the record in the next
    subrecord, a negative trailing length marks a subrecord that continues an earlier one."""
    view = memoryview(raw)
    at, out, parts = 0, [], []
    while at < len(raw):
        if at + 4 > len(raw):
            raise FormatError(f"{name}: {len(raw) - at} bytes after the last record")
        lead = int.from_bytes(raw[at:at + 4], "little", signed=True)
        size = abs(lead)
        if at + 8 + size > len(raw):
            raise FormatError(f"{name}: record {len(out) + 1} at byte {at} runs past the end of the file")
        trail = int.from_bytes(raw[at + 4 + size:at + 8 + size], "little", signed=True)
        if trail != (size if not parts else -size):
            raise FormatError(f"{name}: record {len(out) + 1} at byte {at}: leading length {lead} and "
                              f"trailing length {trail} disagree")
        parts.append(view[at + 4:at + 4 + size])
        at += 8 + size
        if lead >= 0:
            out.append(parts[0] if len(parts) == 1 else memoryview(b"".join(parts)))
            parts = []
    if parts:
        raise FormatError(f"{name}: the last record is cut off")
    return out


def parse_header(text, name):
    """The fields of an 80-character header: the description (columns 1-55), its first word (the
    output time of a result file), the version, byte order, value type, components and count."""
    header = text.decode("latin-1")
    if header[55:60] != "#!TNW":
        raise FormatError(f"{name}: the legacy layout (a header without \"#!TNW\"), which does not "
                          "say its value type or components; this reader takes only the current one")
    description = header[:55].strip()
    fields = {
        "description": description,
        "time": description.split()[0] if description else "",
        "version": header[60:63],
        "byteorder": header[63:65],
        "type": header[65:68],
    }
    if fields["byteorder"] != "LE":
        raise FormatError(f"{name}: byte order \"{fields['byteorder']}\" (this reader takes \"LE\")")
    if fields["type"] not in TYPES:
        raise FormatError(f"{name}: value type \"{fields['type']}\" (known: {', '.join(TYPES)})")
    try:
        fields["components"] = int(header[68:70])
        fields["count"] = int(header[70:80])
    except ValueError:
        raise FormatError(f"{name}: the header's counts \"{header[68:80]}\" are not numbers") from None
    if fields["components"] < 1 or fields["count"] < 0:
        raise FormatError(f"{name}: {fields['components']} components of {fields['count']} values")
    return fields


def read(name):
    """The header's fields and the values of a binary array file: one value per item for one
    component, an array of items by components for more."""
    with open(name, "rb") as f:
        raw = f.read()
    if raw[:4] != HEADER_LENGTH or raw[84:88] != HEADER_LENGTH:
        raise FormatError(f"{name}: not a binary array file (no 80-character header record)")
    recs = records(raw, name)
    header = parse_header(bytes(recs[0]), name)
    dtype = np.dtype(TYPES[header["type"]])
    comps, count = header["components"], header["count"]
    if len(recs) != comps + 1:
        raise FormatError(f"{name}: {len(recs) - 1} value records, the header gives {comps} components")
    for k, rec in enumerate(recs[1:], 1):
        if len(rec) != count * dtype.itemsize:
            raise FormatError(f"{name}: component {k} holds {len(rec)} bytes, not {count} values of "
                              f"{dtype.itemsize} bytes")
    columns = [np.frombuffer(rec, dtype) for rec in recs[1:]]
    return header, columns[0].copy() if comps == 1 else np.stack(columns, axis=1)


def summary(name, header, table):
    """One line: the file, its description, type, components and count, and each component's least
    and greatest value."""
    line = (f"{name}: \"{header['description']}\", {header['type']}, {header['components']} "
            f"component{'s' if header['components'] > 1 else ''} of {header['count']} values")
    if header["count"]:
        for k in range(header["components"]):
            line += f"; {k + 1}: {table[:, k].min():.6g} .. {table[:, k].max():.6g}"
    return line


def main(argv):
    if len(argv) >= 2 and argv[0] == "--values":
        files, values_only = argv[1:], True
    else:
        files, values_only = argv, False
    if not files or any(f.startswith("-") for f in files):
        print("usage: scripts/tnwresult.py FILE... | --values FILE...", file=sys.stderr)
        return 2
    status = 0
    for name in files:
        try:
            header, values = read(name)
            table = values.reshape(header["count"], header["components"])
            if values_only:
                # The summary as a comment line, then the values in exact decimal forms: 9 digits
                # give back a 4-byte real, 17 an 8-byte one.
                print("# " + summary(name, header, table))
                np.savetxt(sys.stdout, table, fmt={"I04": "%d", "R04": "%.9g", "R08": "%.17g"}[header["type"]])
            else:
                print(summary(name, header, table))
            sys.stdout.flush()
        except BrokenPipeError:
            raise
        except (OSError, FormatError) as e:
            print(f"tnwresult: {e}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except BrokenPipeError:
        # The reader of the output stopped early (| head): nothing more to say.
        sys.stderr.close()
        sys.exit(1)
