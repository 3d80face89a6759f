#!/usr/bin/env python3
"""Makes a program's manual page and its bash completion from its --help, so that they cannot
differ from what the program says about itself.

  helpdocs.py man  PROGRAM OUT.6[.gz]   the manual page, of the section OUT's name ends in (6, the
                                        games, for the programs), gzipped when OUT ends in .gz
  helpdocs.py bash PROGRAM OUT          the bash completion

The help text has this form: "Usage: NAME SYNOPSIS", a description up to the first blank line,
then blocks separated by blank lines. A block that starts with an unindented "Title:" or
"Title (note):" line is a section; its lines "  TERM   text" are items (deeper indented lines go
on with the item's text) and its unindented lines are prose. A block without such a line is prose.
In a section "Commands", each item's TERM is the command words followed by its operands in capitals;
PROGRAM WORDS --help gives the command's own help ("Usage: NAME WORDS OPERANDS [--opt ARG]...", a
summary line, then details).
"""
import gzip
import re
import subprocess
import sys

ITEM = re.compile(r"^  (\S.*?)\s{2,}(\S.*)$")
CONTINUATION = re.compile(r"^\s{3,}(\S.*)$")
HEADING = re.compile(r"^(\S[^:]*?)(?: \((.*)\))?:$")


def run(program, *args):
    return subprocess.run([program, *args], check=True, capture_output=True, text=True).stdout


def blocks(lines):
    block = []
    for line in lines:
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


class Section:
    def __init__(self, title, note):
        self.title, self.note = title, note
        self.parts = []  # ("item", term, text) or ("prose", text)


def parse(text):
    lines = text.rstrip("\n").split("\n")
    if not lines[0].startswith("Usage: "):
        sys.exit("help text does not start with 'Usage: '")
    name, _, synopsis = lines[0][len("Usage: "):].partition(" ")
    rest = list(blocks(lines[1:]))
    description = " ".join(l.strip() for l in rest[0]) if rest else ""
    sections, prose = [], []
    for block in rest[1:]:
        m = HEADING.match(block[0])
        if not m:
            prose.append(" ".join(l.strip() for l in block))
            continue
        section = Section(m.group(1), m.group(2))
        for line in block[1:]:
            item, more = ITEM.match(line), CONTINUATION.match(line)
            if item:
                section.parts.append(["item", item.group(1), item.group(2)])
            elif more and section.parts and section.parts[-1][0] == "item":
                section.parts[-1][2] += " " + more.group(1)
            elif section.parts and section.parts[-1][0] == "prose" and not line.startswith(" "):
                section.parts[-1][1] += " " + line.strip()
            else:
                section.parts.append(["prose", line.strip()])
        sections.append(section)
    return name, synopsis, description, sections, prose


def command_words(term):
    words = []
    for token in term.split():
        if not re.fullmatch(r"[a-z][a-z0-9-]*", token):
            break
        words.append(token)
    return words


def command_help(program, words):
    """(usage line, summary, detail lines) of one command."""
    lines = run(program, *words, "--help").rstrip("\n").split("\n")
    usage = lines[0][len("Usage: "):]
    summary = lines[1] if len(lines) > 1 else ""
    return usage, summary, lines[3:] if len(lines) > 3 else []


# --- the manual page -------------------------------------------------------------------------

def roff(text):
    text = text.replace("\\", "\\e")
    text = text.replace("-", "\\-")
    return text


def roff_line(text):
    text = roff(text)
    return "\\&" + text if text.startswith((".", "'")) else text


def detail_roff(lines):
    """Details as paragraphs; lines laid out as columns or indented stay as they are."""
    out = []
    for block in blocks(lines):
        literal, prose = [], []

        def flush_prose():
            if prose:
                out.extend([".IP", roff_line(" ".join(prose))])
                prose.clear()

        def flush_literal():
            if literal:
                out.extend([".IP", ".nf"] + [roff_line(l) for l in literal] + [".fi"])
                literal.clear()

        for line in block:
            if line.startswith(" ") or re.search(r"\S {2,}\S", line):
                flush_prose()
                literal.append(line)
            else:
                flush_literal()
                prose.append(line.strip())
        flush_prose()
        flush_literal()
    return out


SECTION_TITLES = {"1": "User Commands", "6": "Games"}


def manual(program, section):
    name, synopsis, description, sections, prose = parse(run(program, "--help"))
    version = run(program, "--version").strip()
    whatis = re.split(r"[.:] ", description)[0].rstrip(".")
    whatis = whatis[0].lower() + whatis[1:]
    out = [
        f'.\\" Made from the output of {name} --help; do not edit.',
        f'.TH {roff(name.upper())} {section} "" "{roff(version)}" "{SECTION_TITLES[section]}"',
        ".SH NAME",
        f"{roff(name)} \\- {roff(whatis)}",
        ".SH SYNOPSIS",
        f".B {roff(name)}",
        roff_line(synopsis),
        ".SH DESCRIPTION",
        roff_line(description),
    ]
    for text in prose:
        out += [".PP", roff_line(text)]
    for section in sections:
        out.append(f".SH {roff(section.title.upper())}")
        if section.note:
            out.append(roff_line(section.note[0].upper() + section.note[1:] + "."))
        commands = section.title == "Commands"
        for part in section.parts:
            if part[0] == "prose":
                out += [".PP", roff_line(part[1])]
                continue
            _, term, text = part
            if commands:
                usage, summary, details = command_help(program, command_words(term))
                out += [".TP", f".B {roff(usage)}", roff_line(summary)] + detail_roff(details)
            else:
                out += [".TP", f".B {roff(term)}", roff_line(text)]
    return "\n".join(out) + "\n"


# --- the bash completion ---------------------------------------------------------------------

OPERAND_KINDS = {"DIR": "dir", "GAMEDIR": "dir", "PKG": "pkg", "PNG": "png", "GI": "gi", "FILE": "file"}


def operand_spec(operands):
    """Operand kinds in order; a last kind written "X..." repeats. A package after GAMEDIR is a
    name in GAMEDIR/PQuest."""
    kinds = []
    for op in operands:
        base = op.rstrip(".")
        kind = OPERAND_KINDS.get(base, "none")
        if kind == "pkg" and "GAMEDIR" in operands:
            kind = "quest"
        kinds.append(kind + ("..." if op.endswith("...") else ""))
    return " ".join(kinds)


def options_of(items):
    """--opt and --opt= (an option that takes a folder) from option terms."""
    result = []
    for term in items:
        parts = term.split()
        if parts and parts[0].startswith("--") and parts[0] != "--":
            # "=": takes a folder; "#": takes another value, which is not completed.
            result.append(parts[0] + ("" if len(parts) == 1 else "=" if parts[1] == "DIR" else "#"))
    return result


def completion(program):
    name, _, _, sections, _ = parse(run(program, "--help"))
    function = "_" + re.sub(r"\W", "_", name)
    top_options = []
    commands = {}
    for section in sections:
        terms = [p[1] for p in section.parts if p[0] == "item"]
        if section.title == "Commands":
            for term in terms:
                words = command_words(term)
                usage, _, _ = command_help(program, words)
                operands = re.sub(r"\[[^]]*\]", "", usage).split()[1 + len(words):]
                options = re.findall(r"\[(--[\w-]+)( [A-Z]+)?\]", usage)
                opts = [o + ("" if not arg else "=" if arg.strip() == "DIR" else "#") for o, arg in options]
                opts += ["--help", "--"]
                commands[" ".join(words)] = (operand_spec(operands), " ".join(opts))
        elif section.title.startswith("Options"):
            top_options = options_of(terms)
    first_words = sorted({c.split()[0] for c in commands})
    groups = sorted({c.split()[0] for c in commands if " " in c})
    # Before the command words only the options that no command takes (help aside).
    command_options = {o.rstrip("=#") for _, options in commands.values() for o in options.split()}
    command_options -= {"--help"}
    top_flags = [o.rstrip("=#") for o in top_options if o.rstrip("=#") not in command_options]

    out = [f"# bash completion for {name}; made from the output of {name} --help, do not edit.",
           f"{function}_operand() {{",
           '    local kind=$1 cur=$2 f',
           '    compopt -o filenames 2>/dev/null',
           '    COMPREPLY=()',
           '    case $kind in',
           '    dir) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;',
           '    file) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;',
           '    pkg | png | gi)',
           '        while IFS= read -r f; do',
           '            [[ -d $f || ${f,,} == *."$kind" ]] && COMPREPLY+=("$f")',
           '        done < <(compgen -f -- "$cur") ;;',
           '    quest)',
           '        [[ -d $3/PQuest ]] || return',
           '        while IFS= read -r f; do',
           '            [[ ${f,,} == *.pkg ]] && COMPREPLY+=("$f")',
           '        done < <(cd "$3/PQuest" && compgen -f -- "$cur") ;;',
           '    esac',
           "}",
           "",
           f"{function}() {{",
           '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}',
           '    local command at kinds options i n=0 ended="" gamedir=""',
           ]
    if commands:
        out += [
            '    if ((COMP_CWORD == 1)); then',
            f'        mapfile -t COMPREPLY < <(compgen -W "{" ".join(first_words + top_flags)}" -- "$cur")',
            '        return',
            '    fi',
            '    command=${COMP_WORDS[1]} at=2',
            '    case $command in',
            f'    {" | ".join(groups) or "@()"})',
            '        if ((COMP_CWORD == 2)); then',
            '            case $command in',
        ]
        for group in groups:
            subs = sorted(c.split()[1] for c in commands if c.startswith(group + " "))
            out.append(f'            {group}) mapfile -t COMPREPLY < <(compgen -W "{" ".join(subs)} --help" -- "$cur") ;;')
        out += [
            '            esac',
            '            return',
            '        fi',
            '        command+=" ${COMP_WORDS[2]}" at=3 ;;',
            '    esac',
            '    case $command in',
        ]
        for words, (kinds, options) in sorted(commands.items()):
            out.append(f'    "{words}") kinds="{kinds}" options="{options}" ;;')
        out += ['    *) return ;;', '    esac']
    else:
        out += ['    local at=1', f'    kinds="" options="{" ".join(top_options)}"']
    out += [
        '    for ((i = at; i < COMP_CWORD; i++)); do',
        '        local word=${COMP_WORDS[i]}',
        '        if [[ -z $ended && $word == -- ]]; then ended=1',
        '        elif [[ -z $ended && $word == -* ]]; then',
        '            [[ " $options " == *" $word= "* || " $options " == *" $word# "* ]] && ((i++))',
        '        else',
        '            ((n == 0)) && gamedir=$word',
        '            ((n++))',
        '        fi',
        '    done',
        '    [[ -z $ended && " $options " == *" $prev# "* ]] && return',
        '    if [[ -z $ended && " $options " == *" $prev= "* ]]; then',
        f'        {function}_operand dir "$cur"',
        '        return',
        '    fi',
        '    if [[ -z $ended && $cur == -* ]]; then',
        '        mapfile -t COMPREPLY < <(compgen -W "${options//[=#]/}" -- "$cur")',
        '        return',
        '    fi',
        '    local -a list=($kinds)',
        '    ((${#list[@]})) || return',
        '    local kind=${list[n]-${list[-1]}}',
        '    [[ -n ${list[n]-} || ${list[-1]} == *... ]] || return',
        f'    {function}_operand "${{kind%...}}" "$cur" "$gamedir"',
        "}",
        f"complete -F {function} {name}",
    ]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("man", "bash"):
        sys.exit(__doc__)
    kind, program, target = sys.argv[1:]
    if kind == "man":
        section = re.sub(r"\.gz$", "", target).rsplit(".", 1)[-1]
        if section not in SECTION_TITLES:
            sys.exit(f"{target}: the name ends in no known manual section")
        text = manual(program, section)
    else:
        text = completion(program)
    data = text.encode("utf-8")
    if target.endswith(".gz"):
        data = gzip.compress(data, compresslevel=9, mtime=0)
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
