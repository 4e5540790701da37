"""The part of the Blueprint language Android.bp uses, read into Python
values: modules, variables, strings, booleans, integers, lists, maps and +.
Each map remembers the line of each of its properties (Props.lines), so
that the checks can name the line a problem is on."""

import json
import re

# The flag that turns fused multiply-add off, which Blueprint.sources reports.
NO_FMA = "-ffp-contract=off"
# Module types that carry no name property.
UNNAMED_TYPES = {"package", "soong_namespace"}

TOKEN = re.compile(
    r'\s+|//[^\n]*|/\*.*?\*/|(?P<str>"(?:[^"\\]|\\.)*")|(?P<num>-?\d+)'
    r"|(?P<id>[A-Za-z_][A-Za-z0-9_]*)|(?P<op>[{}\[\]:=,+])",
    re.S,
)


class Props(dict):
    """A Blueprint map: its properties, and the line each was written on."""

    def __init__(self):
        super().__init__()
        self.lines = {}


class Items(list):
    """A Blueprint list: its values, and the line each was written on."""

    def __init__(self, values=(), lines=()):
        super().__init__(values)
        self.lines = list(lines)

    def __add__(self, other):
        return Items(list(self) + list(other),
                     self.lines + list(getattr(other, "lines", [None] * len(other))))


def tokenize(text):
    pos, tokens = 0, []
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            line = text.count("\n", 0, pos) + 1
            raise BlueprintError(f"line {line}: cannot read {text[pos:pos + 20]!r}")
        for kind in ("str", "num", "id", "op"):
            if m.group(kind) is not None:
                tokens.append((kind, m.group(kind), text.count("\n", 0, pos) + 1))
        pos = m.end()
    return tokens


class BlueprintError(Exception):
    pass


class Parser:
    """The part of the Blueprint language Android.bp uses: modules,
    variables, strings, booleans, integers, lists, maps and +."""

    def __init__(self, text):
        self.tokens = tokenize(text)
        self.i = 0
        self.variables = {}

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else (None, None, None)

    def take(self, value=None):
        tok = self.peek()
        if tok[0] is None:
            raise BlueprintError("unexpected end of file")
        if value is not None and tok[1] != value:
            raise BlueprintError(f"line {tok[2]}: expected {value!r}, found {tok[1]!r}")
        self.i += 1
        return tok

    def modules(self):
        result = []
        while self.peek()[0] is not None:
            kind, name, line = self.take()
            if kind != "id":
                raise BlueprintError(f"line {line}: expected a module type or variable")
            if self.peek()[1] == "=":
                self.take("=")
                self.variables[name] = self.value()
            elif self.peek()[1] == "+" and self.tokens[self.i + 1][1] == "=":
                self.take("+")
                self.take("=")
                self.variables[name] = self.variables[name] + self.value()
            else:
                props = self.map()
                result.append((name, props, line))
        return result

    def map(self):
        self.take("{")
        props = Props()
        while self.peek()[1] != "}":
            kind, key, line = self.take()
            if kind != "id":
                raise BlueprintError(f"line {line}: expected a property name")
            self.take(":")
            props.lines[key] = line
            props[key] = self.value()
            if self.peek()[1] == ",":
                self.take(",")
        self.take("}")
        return props

    def value(self):
        value = self.single()
        while self.peek()[1] == "+":
            self.take("+")
            value = value + self.single()
        return value

    def single(self):
        kind, text, line = self.peek()
        if text == "[":
            self.take("[")
            items = Items()
            while self.peek()[1] != "]":
                items.lines.append(self.peek()[2])
                items.append(self.value())
                if self.peek()[1] == ",":
                    self.take(",")
            self.take("]")
            return items
        if text == "{":
            return self.map()
        self.take()
        if kind == "str":
            return json.loads(text)
        if kind == "num":
            return int(text)
        if kind == "id":
            if text in ("true", "false"):
                return text == "true"
            if text in self.variables:
                return self.variables[text]
            raise BlueprintError(f"line {line}: unknown variable {text}")
        raise BlueprintError(f"line {line}: unexpected {text!r}")


class Blueprint:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            parsed = Parser(f.read()).modules()
        # Modules without a name (package) by type, each with its line.
        self.unnamed = [(kind, props, line) for kind, props, line in parsed
                        if kind in UNNAMED_TYPES]
        parsed = [m for m in parsed if m[0] not in UNNAMED_TYPES]
        self.modules = {}
        self.types = {}
        self.lines = {}
        for kind, props, line in parsed:
            name = props.get("name")
            if not name:
                raise BlueprintError(f"line {line}: {kind} without a name")
            if name in self.modules:
                raise BlueprintError(f"line {line}: module {name} defined twice")
            self.modules[name] = props
            self.types[name] = kind
            self.lines[name] = line

    def chain(self, name, seen=None):
        """The module, then every defaults module it names, depth first."""
        seen = seen if seen is not None else set()
        if name in seen or name not in self.modules:
            return []
        seen.add(name)
        result = [name]
        for d in self.modules[name].get("defaults", []):
            result += self.chain(d, seen)
        return result

    def prop(self, name, key):
        """A list property as Soong merges it over the defaults."""
        values = []
        for m in self.chain(name):
            values += self.modules[m].get(key, [])
        return values

    def scalar(self, name, key):
        """A single-valued property: the module's own, else the first
        defaults module's that sets it."""
        for m in self.chain(name):
            if key in self.modules[m]:
                return self.modules[m][key]
        return None

    def sources(self, name):
        """(source, built without fused multiply-add) of a module, taking in
        the modules it links whole."""
        no_fma = NO_FMA in self.prop(name, "cflags")
        result = {s: no_fma for s in self.prop(name, "srcs") if not s.startswith(":")}
        for lib in self.prop(name, "whole_static_libs"):
            if lib in self.modules:
                result.update(self.sources(lib))
        return result
