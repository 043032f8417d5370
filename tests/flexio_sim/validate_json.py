#!/usr/bin/env python3
"""validate_json.py SCHEMA FILE...: checks that SCHEMA is a valid JSON Schema
(draft 2020-12) and that every FILE is valid against it; prints each error
with the file and the path of the offending value."""
import json
import sys

from jsonschema import Draft202012Validator


def main(schema_path, files):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
    errors = 0
    for name in files:
        with open(name, encoding="utf-8") as f:
            document = json.load(f)
        for error in validator.iter_errors(document):
            path = "".join(f"[{p}]" if isinstance(p, int) else f".{p}" for p in error.path)
            print(f"{name}: {path or '(top)'}: {error.message}")
            errors += 1
    print(f"{len(files)} files checked against {schema_path}: {errors} errors")
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: validate_json.py SCHEMA FILE...")
    sys.exit(main(sys.argv[1], sys.argv[2:]))
