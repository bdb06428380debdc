#!/usr/bin/env python3
"""Builds the seed folders of the fuzz targets (run by fuzz/run.sh, into a folder outside the repo).

seeds.py OUT MAX_LEN PROJECT_ROOT [DESIGN_FOLDER...]

OUT/<target>/ receives, for each target, the project's own seeds (fuzz/seeds/<target>/ and the
designs of tests/data/), and the designs found under each DESIGN_FOLDER. A design larger than
MAX_LEN is cut down to fit rather than truncated: whole elements are dropped or cut down in
turn, sharing the room out among the kinds of element (wires, symbols, libraries...), so that
what is left still reads as a design. The file-loader target gets each KiCad root together with
the sheet files beside it, in the multi-file form of fuzz_files.h.
"""
import os
import re
import sys

SEXPR_TOKEN = re.compile(rb'\s+|\(|\)|"(?:[^"\\]|\\.)*"?|[^\s()"]+', re.S)
XML_TOKEN = re.compile(rb'<!--.*?(?:-->|$)|<!\[CDATA\[.*?(?:\]\]>|$)|<\?.*?(?:\?>|$)|<![^>]*>?|<[^>]*>?|[^<]+', re.S)
MIN_PIECE = 48


class Node:
    """A list (S-expression) or an element (XML): its text span, its kind and its children."""

    def __init__(self, start, kind):
        self.start, self.end, self.kind, self.children = start, start, kind, []
        self.open_end = start   # end of the opening part kept whole ("(head" or the start tag)
        self.close = b''


def parse_sexpr(text):
    root = Node(0, b'')
    stack = [root]
    for m in SEXPR_TOKEN.finditer(text):
        tok = m.group()
        if tok == b'(':
            node = Node(m.start(), b'')
            node.close = b')'
            stack[-1].children.append(node)
            stack.append(node)
        elif tok == b')':
            if len(stack) > 1:
                node = stack.pop()
                node.end = m.end()
        elif not tok.isspace():
            node = stack[-1]
            if len(stack) > 1 and not node.children and not node.kind:
                node.kind = tok          # the head atom is part of the opening
                node.open_end = m.end()
            else:
                atom = Node(m.start(), b'#atom')
                atom.end = m.end()
                node.children.append(atom)
    return root


def parse_xml(text):
    root = Node(0, b'')
    stack = [root]
    for m in XML_TOKEN.finditer(text):
        tok = m.group()
        if tok.startswith(b'</'):
            if len(stack) > 1:
                node = stack.pop()
                node.end = m.end()
                node.close = tok
        elif tok.startswith(b'<') and not tok.startswith((b'<!', b'<?')):
            name = re.match(rb'<\s*([^\s/>]*)', tok).group(1)
            node = Node(m.start(), name)
            node.open_end = m.end()
            stack[-1].children.append(node)
            if tok.endswith(b'/>'):
                node.end = m.end()
            else:
                stack.append(node)
        elif not tok.isspace():
            misc = Node(m.start(), b'#misc')
            misc.end = m.end()
            stack[-1].children.append(misc)
    return root


def fit(text, node, budget):
    """The text of `node` in at most about `budget` bytes, or None when it cannot be made to fit."""
    size = node.end - node.start
    if size <= budget:
        return text[node.start:node.end]
    if not node.children or budget < MIN_PIECE:
        return None
    opening = text[node.start:node.open_end]
    room = budget - len(opening) - len(node.close) - 2
    groups = {}
    kept = set()
    for child in node.children:
        if child.kind == b'#atom':  # an atom's place in its list carries its meaning: always kept
            kept.add(id(child))
            room -= child.end - child.start + 1
        else:
            groups.setdefault(child.kind, []).append(child)
    parts = {}
    order = sorted(groups.values(), key=lambda g: sum(c.end - c.start + 1 for c in g))
    for i, group in enumerate(order):
        share = room // (len(order) - i)
        left = share
        for child in group:
            n = child.end - child.start + 1
            if n <= left:
                kept.add(id(child))
                left -= n
            elif left >= MIN_PIECE and child.children:
                piece = fit(text, child, left - 1)
                if piece is not None:
                    parts[id(child)] = piece
                    kept.add(id(child))
                    left -= len(piece) + 1
        room -= share - left
    body = [parts.get(id(c), text[c.start:c.end]) for c in node.children if id(c) in kept]
    return opening + b' ' + b' '.join(body) + b' ' + node.close if node.close else b'\n'.join([opening] + body)


def shrink(text, budget):
    """`text` when it fits in `budget` bytes, else a cut-down design of about that size (or None)."""
    if len(text) <= budget:
        return text
    sexpr = text.lstrip()[:1] == b'('
    root = parse_sexpr(text) if sexpr else parse_xml(text)
    if sexpr:
        tops = [c for c in root.children if c.children or c.kind != b'#atom']
        return fit(text, tops[0], budget) if tops else None
    # XML: the prolog (declaration, document type) stays, then the root element cut down.
    elements = [c for c in root.children if c.kind != b'#misc']
    if not elements:
        return None
    prolog = text[:elements[0].start]
    piece = fit(text, elements[0], budget - len(prolog))
    return prolog + piece if piece is not None else None


def design_files(folder):
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(('.kicad_sch', '.sch')):
                yield os.path.join(base, f)


def kicad_roots(folder):
    """(root file, [other .kicad_sch files of its folder, recursively]) for each folder that has a root."""
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        sheets = sorted(f for f in files if f.endswith('.kicad_sch'))
        if not sheets:
            continue
        names = set(os.path.splitext(f)[0] for f in sheets)
        pros = [os.path.splitext(f)[0] for f in files if f.endswith('.kicad_pro')]
        roots = [p + '.kicad_sch' for p in pros if p in names] or ['root.kicad_sch'] * ('root.kicad_sch' in sheets)
        for root in roots:
            others = [os.path.relpath(p, base) for p in design_files(base) if p.endswith('.kicad_sch')]
            yield os.path.join(base, root), [o for o in others if o != root]


def write(folder, name, data):
    if data is None:
        return
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, re.sub(r'[^A-Za-z0-9._-]', '_', name)), 'wb') as out:
        out.write(data)


def main():
    out, max_len, project = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    sources = [os.path.join(project, 'tests', 'data')] + sys.argv[4:]
    fuzz_seeds = os.path.join(project, 'fuzz', 'seeds')
    for target in os.listdir(fuzz_seeds):
        for f in sorted(os.listdir(os.path.join(fuzz_seeds, target))):
            with open(os.path.join(fuzz_seeds, target, f), 'rb') as src:
                write(os.path.join(out, target), f, src.read())
    with open(os.path.join(project, 'tests', 'data', 'tool_definitions.json'), 'rb') as src:
        write(os.path.join(out, 'settings'), 'tool_definitions.json', src.read())

    for n, source in enumerate(sources):
        for path in design_files(source):
            with open(path, 'rb') as src:
                text = src.read()
            name = '%d_%s' % (n, os.path.relpath(path, source))
            for budget, tag in ((max_len, ''), (max_len // 16, '.small')):
                data = shrink(text, budget)
                if data is None or (tag and len(text) <= budget):
                    continue
                targets = ['sexpr', 'load_text', 'pipeline', 'load_files'] if text.lstrip()[:1] == b'(' else \
                          ['xml', 'load_text', 'pipeline', 'load_files']
                for target in targets:
                    write(os.path.join(out, target), name + tag, data)
        for root, others in kicad_roots(source):
            if not others:
                continue
            for budget, tag in ((max_len, ''), (max_len // 16, '.small')):
                share = budget // (len(others) + 1) - 64
                with open(root, 'rb') as src:
                    pieces = [shrink(src.read(), share) or b'']
                for other in others:
                    with open(os.path.join(os.path.dirname(root), other), 'rb') as src:
                        pieces.append(b'\n%%file ' + other.encode() + b'\n' + (shrink(src.read(), share) or b''))
                write(os.path.join(out, 'load_files'), 'tree_%d_%s%s' % (n, os.path.relpath(root, source), tag),
                      b''.join(pieces))


if __name__ == '__main__':
    main()
