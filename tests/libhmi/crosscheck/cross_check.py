"""Decodes the bodies written by the C++ records with Python's Thrift runtime.

Run by CTest with the code that thrift --gen py made from the same definition
files on PYTHONPATH, and the corpus writer as its arguments (the program, after
the emulator that runs it in a cross build). For each record
the writer gives the body of a default-constructed record and of a filled one.
This side builds the record it expects from the Python definitions alone,
decodes the body with the pure-Python binary protocol, compares the two field by
field, and encodes the expected record again to compare the bytes.
"""

import glob
import importlib
import os
import subprocess
import sys
import tempfile

from thrift.Thrift import TType
from thrift.protocol import TBinaryProtocol
from thrift.protocol.TProtocol import TProtocolException
from thrift.transport import TTransport


def load_records():
    """Every struct class of the generated modules, by name."""
    records = {}
    for path in sys.path:
        for ttypes in sorted(glob.glob(os.path.join(path, "*", "ttypes.py"))):
            module = importlib.import_module(os.path.basename(os.path.dirname(ttypes)) + ".ttypes")
            for name, value in vars(module).items():
                if isinstance(value, type) and value.__module__ == module.__name__ \
                        and getattr(value, "thrift_spec", None) is not None:
                    records[name] = value
        if records:
            break
    return records


def fields(cls):
    return [spec for spec in cls.thrift_spec if spec is not None]


def is_required(cls, name):
    """The generated validate() names the required fields."""
    record = cls()
    for _, _, field, _, _ in fields(cls):
        setattr(record, field, 0)
    setattr(record, name, None)
    try:
        record.validate()
    except TProtocolException:
        return True
    return False


def zero(ttype, args):
    if ttype == TType.STRUCT:
        return as_written_by_default(args[0]())
    if ttype == TType.LIST:
        return []
    if ttype == TType.STRING:
        return ""
    if ttype == TType.BOOL:
        return False
    if ttype == TType.DOUBLE:
        return 0.0
    return 0


def as_written_by_default(record):
    """A default record as the C++ side holds it: Python leaves a required field
    without a default at None, C++ at zero, empty or its own defaults."""
    cls = type(record)
    for _, ttype, name, args, _ in fields(cls):
        value = getattr(record, name)
        if value is None:
            if is_required(cls, name):
                setattr(record, name, zero(ttype, args))
        elif ttype == TType.STRUCT:
            as_written_by_default(value)
        elif ttype == TType.LIST:
            for element in value:
                as_written_by_default(element)
    return record


class Filler:
    """The filling rule of the C++ test support (FillingProtocol): a counter over
    the values in read order, fields in id order and depth first; two records
    per list when the owning record is at most two levels deep, else one."""

    def __init__(self):
        self.counter = 1

    def next(self):
        value = self.counter
        self.counter += 1
        return value

    def record(self, cls, depth):
        record = cls()
        for _, ttype, name, args, _ in fields(cls):
            setattr(record, name, self.value(ttype, args, depth))
        return record

    def value(self, ttype, args, depth):
        if ttype == TType.STRUCT:
            return self.record(args[0], depth + 1)
        if ttype == TType.LIST:
            element_type, element_args = args[0], args[1]
            return [self.value(element_type, element_args, depth) for _ in range(2 if depth <= 2 else 1)]
        n = self.next()
        if ttype == TType.BOOL:
            return n % 2 == 1
        if ttype == TType.BYTE:
            return n % 100
        if ttype == TType.I16:
            return n % 30000
        if ttype == TType.I32:
            return n
        if ttype == TType.I64:
            return n * (1 << 32) + n
        if ttype == TType.DOUBLE:
            return n + 0.25
        if ttype == TType.STRING:
            return "s%d\u00e9" % n
        raise AssertionError("no filling rule for wire type %d" % ttype)


def differences(expected, actual, path):
    """Field-by-field comparison; yields one line per differing leaf."""
    if type(expected) is not type(actual):
        yield "%s: expected %r, got %r" % (path, expected, actual)
        return
    if hasattr(expected, "thrift_spec"):
        for _, _, name, _, _ in fields(type(expected)):
            yield from differences(getattr(expected, name), getattr(actual, name), path + "." + name)
    elif isinstance(expected, list):
        if len(expected) != len(actual):
            yield "%s: expected %d elements, got %d" % (path, len(expected), len(actual))
            return
        for index, (left, right) in enumerate(zip(expected, actual)):
            yield from differences(left, right, "%s[%d]" % (path, index))
    elif expected != actual:
        yield "%s: expected %r, got %r" % (path, expected, actual)


def decode(cls, body):
    record = cls()
    transport = TTransport.TMemoryBuffer(body)
    record.read(TBinaryProtocol.TBinaryProtocol(transport))
    if transport.read(1):
        raise AssertionError("bytes left after the record")
    record.validate()
    return record


def encode(record):
    transport = TTransport.TMemoryBuffer()
    record.write(TBinaryProtocol.TBinaryProtocol(transport))
    return transport.getvalue()


def check(name, kind, expected, body):
    problems = []
    try:
        actual = decode(type(expected), body)
        problems += list(differences(expected, actual, name))
    except Exception as error:  # any failure to decode is a finding
        problems.append("%s: does not decode: %r" % (name, error))
    if not problems and encode(expected) != body:
        problems.append("%s: Python writes other bytes for the same record" % name)
    return ["%s body of %s" % (kind, problem) for problem in problems]


def main():
    if len(sys.argv) < 2:
        print("usage: cross_check.py [emulator] <corpus writer>", file=sys.stderr)
        return 2
    records = load_records()
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(sys.argv[1:] + [folder], check=True)
        written = sorted(os.path.basename(path)[:-len(".default.bin")]
                         for path in glob.glob(os.path.join(folder, "*.default.bin")))
        problems = []
        if written != sorted(records):
            problems.append("records differ: C++ only %s, Python only %s"
                            % (sorted(set(written) - set(records)), sorted(set(records) - set(written))))
        for name in written:
            if name not in records:
                continue
            cls = records[name]
            with open(os.path.join(folder, name + ".default.bin"), "rb") as file:
                problems += check(name, "default", as_written_by_default(cls()), file.read())
            with open(os.path.join(folder, name + ".filled.bin"), "rb") as file:
                problems += check(name, "filled", Filler().record(cls, 1), file.read())
    for problem in problems:
        print(problem)
    print("%d records, %d problems" % (len(written), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
