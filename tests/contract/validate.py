#!/usr/bin/env python3
"""Checks one JSON document against a schema of docs/api/openapi.yaml, with Python's jsonschema
(Draft 2020-12, the dialect OpenAPI 3.1 uses), so that the C++ tests check every answer they see
against the document the page's developers build on.

usage: validate.py SCHEMA_NAME FILE
Exit status: 0 it conforms, 1 it does not (the reasons on standard error), 2 a bad call."""
import json
import pathlib
import sys

import jsonschema
import yaml

DOCUMENT = pathlib.Path(__file__).resolve().parents[2] / "docs" / "api" / "openapi.yaml"


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    name, path = argv[1], argv[2]
    components = yaml.safe_load(DOCUMENT.read_text(encoding="utf-8"))["components"]
    if name not in components["schemas"]:
        print(f"validate.py: the document has no schema {name}", file=sys.stderr)
        return 2
    # One document holding the components, whose root refers to the schema asked for: every
    # "#/components/..." reference then resolves inside it, as it does in the OpenAPI document.
    root = {"components": components, "$ref": f"#/components/schemas/{name}"}
    validator = jsonschema.Draft202012Validator(
        root, format_checker=jsonschema.Draft202012Validator.FORMAT_CHECKER)
    try:
        instance = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
    except ValueError as error:
        print(f"not JSON: {error}", file=sys.stderr)
        return 1
    errors = sorted(validator.iter_errors(instance), key=lambda error: list(error.path))
    for error in errors:
        where = "/".join(str(part) for part in error.absolute_path) or "(the document)"
        print(f"{where}: {error.message}", file=sys.stderr)
        for reason in error.context:  # why each alternative of a oneOf does not fit
            inner = "/".join(str(part) for part in reason.absolute_path) or "(the document)"
            print(f"  {inner}: {reason.message}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
