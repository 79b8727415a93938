"""Reads .env files as python-dotenv does and prints, per file, what it
reads: {"pairs": [[key, value], ...]} in file order (a key without '=' has
the value null). Variables are not expanded. Usage: python3 read_dotenv.py FILE..."""
import json
import sys

from dotenv import dotenv_values

print(json.dumps([{"pairs": list(dotenv_values(path, interpolate=False).items())} for path in sys.argv[1:]]))
