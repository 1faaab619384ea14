#!/usr/bin/env python3
"""Prints what a property list file holds, read by Python's own plistlib (XML
or binary), one value a line: its path of keys joined by '/' ('.' for the
top), a tab, its type, a space and its value. Dictionaries and arrays give
their length as their value and their members on lines of their own (array
members by index). Fails, printing nothing, when the file is no property list.

    python3 plist_values.py FILE
"""
import datetime
import plistlib
import sys


def lines(path, value):
    if isinstance(value, dict):
        yield path, "dict", str(len(value))
        for key, member in value.items():
            yield from lines(key if path == "." else f"{path}/{key}", member)
    elif isinstance(value, list):
        yield path, "array", str(len(value))
        for index, member in enumerate(value):
            yield from lines(f"{path}/{index}", member)
    elif isinstance(value, bool):  # before int: a bool is an int to Python
        yield path, "bool", "true" if value else "false"
    elif isinstance(value, int):
        yield path, "integer", str(value)
    elif isinstance(value, float):
        yield path, "real", repr(value)
    elif isinstance(value, str):
        yield path, "string", value
    elif isinstance(value, bytes):
        yield path, "data", value.hex()
    elif isinstance(value, datetime.datetime):
        yield path, "date", value.isoformat()
    else:
        raise TypeError(f"{path}: no property list type: {type(value).__name__}")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: plist_values.py FILE")
    with open(sys.argv[1], "rb") as file:
        top = plistlib.load(file)
    sys.stdout.write("".join(f"{path}\t{kind} {value}\n" for path, kind, value in lines(".", top)))


if __name__ == "__main__":
    main()
