#!/usr/bin/env python3
"""Makes the inputs of the block replacement benchmark: a tree of HTML pages, a content
file, and for sed, perl and sd what makes each do the same replacement as a run of the list.

Everything is written in code page 932 with CR LF line ends, and the tree depends only on
the counts and the seed, so two runs give the same bytes. With BENCH_ENCODING=utf-8 the pages
and the content are UTF-8 instead, and the pages declare no encoding, so that sorvane has to
look through every page that holds a block to tell its encoding.

  make_tree.py tree DIR --files N [--folders F] [--seed S]
  make_tree.py content FILE
  make_tree.py sed-script FILE --content FILE [--trailing-empty-line]
  make_tree.py perl-script FILE --content FILE [--trailing-empty-line]
  make_tree.py sd-args FILE --content FILE [--trailing-empty-line]
  make_tree.py compare-utf8 EXPECTED ACTUAL --content FILE [--trailing-empty-line]

sd takes its pattern and replacement only as UTF-8 command line arguments, so content that is
not UTF-8 reaches it transcoded; sd-args prints "exact" or "utf8" to say which. compare-utf8
checks such a tree: ACTUAL must equal EXPECTED once the UTF-8 content is put back in code page
932.
"""

import argparse
import os
import random
import sys

ENCODING = os.environ.get("BENCH_ENCODING", "cp932")
if ENCODING not in ("cp932", "utf-8"):
    sys.exit(f"make_tree.py: BENCH_ENCODING is cp932 or utf-8, not {ENCODING}")
START = "<!-- start -->"
END = "<!-- end -->"

# ソ, 表, 能 and 十 end in the byte 0x5C, which a byte-wise tool reads as a backslash.
CONTENT_LINES = [
    '<p class="notice">お知らせ：ソフトウェアの表示機能を更新しました。</p>',
    '<p>対象：全ページ／問い合わせ先 <a href="/support/">サポート窓口</a> & 十月版</p>',
    "<p>最終更新日　２０２４年１０月１日</p>",
]

SENTENCES = [
    "本日は晴天なり。",
    "吾輩は猫である。名前はまだ無い。",
    "この製品の表示速度は従来の二倍になりました。",
    "ソフトウェアの更新は毎月第二火曜日に行います。",
    "お問い合わせは平日の午前九時から午後五時までです。",
    "東京都千代田区丸の内一丁目一番一号",
    "春はあけぼの。やうやう白くなりゆく山ぎは、少しあかりて。",
    "新しい機能が追加されました。詳細は下記をご覧ください。",
    "会員登録をすると、すべてのサービスをご利用いただけます。",
    "個人情報の取り扱いについては、当社の方針に従います。",
    "在庫状況は毎日午前十時に更新されます。",
    "送料は全国一律五百円です。",
    "ご注文から三営業日以内に発送いたします。",
    "価格はすべて税込みで表示しています。",
    "会社概要・沿革・事業内容",
    "能力開発のための研修制度を設けています。",
    "「ｶﾀｶﾅ」の半角表記も含まれます。",
    "第３四半期の決算を発表しました（単位：百万円）。",
    "①から⑩までの番号付き項目",
    "株式会社　ソーテック・システムズ",
]

HEADINGS = ["製品情報", "お知らせ", "会社案内", "採用情報", "よくある質問", "サイトマップ", "ご利用ガイド"]

OLD_BLOCK_LINES = [
    "<p>旧バージョンのお知らせです。</p>",
    "<p>このページは移転しました。</p>",
    "<div class=\"old\">以前の案内文</div>",
    "<p>メンテナンスのお知らせ（終了しました）</p>",
    "<p>ソフト表示の旧仕様について</p>",
    "",
]

# Lines that look like a marker to a careless reader but are not a line equal to it.
NEAR_MISSES = [
    "  " + START,
    START + " ",
    "<!-- start --><!-- end -->",
    "<!-- START -->",
    "<p>" + START + "</p>",
]

TARGET_BYTES = 4096


def encode(text):
    return text.encode(ENCODING)


def crlf(lines):
    return b"".join(encode(line) + b"\r\n" for line in lines)


def folder_layout(folders):
    """Relative folder paths at three depths, about `folders` of them in all."""
    top, middle = 10, 10
    leaves = max(1, round((folders - top - top * middle) / (top * middle)))
    paths = []
    for a in range(top):
        first = f"sec{a:02d}"
        paths.append(first)
        for b in range(middle):
            second = f"{first}/部門{b:02d}"
            paths.append(second)
            for c in range(leaves):
                paths.append(f"{second}/p{c:03d}")
    return paths


def paragraph(rng):
    text = "".join(rng.choice(SENTENCES) for _ in range(rng.randint(1, 4)))
    return f"<p>{text}</p>"


def page(rng, number, with_block):
    heading = rng.choice(HEADINGS)
    head = [
        "<!DOCTYPE html>",
        '<html lang="ja">',
        "<head>",
        '<meta charset="Shift_JIS">' if ENCODING == "cp932" else '<meta name="generator" content="bench">',
        f"<title>{heading} - ページ{number}</title>",
        "</head>",
        "<body>",
        f"<h1>{heading}</h1>",
    ]
    tail = ["</body>", "</html>"]
    size = len(crlf(head)) + len(crlf(tail))
    body = []
    while size < TARGET_BYTES:
        line = paragraph(rng) if rng.random() < 0.8 else f"<h2>{rng.choice(HEADINGS)}</h2>"
        body.append(line)
        size += len(encode(line)) + 2
    if with_block:
        old = [rng.choice(OLD_BLOCK_LINES) for _ in range(rng.randint(2, 5))]
        at = rng.randint(0, len(body))
        body[at:at] = [START] + old + [END]
    elif rng.random() < 0.05:
        body.insert(rng.randint(0, len(body)), rng.choice(NEAR_MISSES))
    return crlf(head + body + tail)


def make_tree(root, files, folders, seed):
    rng = random.Random(seed)
    paths = folder_layout(folders)
    for path in paths:
        os.makedirs(os.path.join(root, path), exist_ok=True)
    order = paths[:]
    rng.shuffle(order)
    blocks = 0
    total = 0
    for number in range(files):
        with_block = number % 2 == 0
        data = page(rng, number, with_block)
        folder = order[number % len(order)]
        with open(os.path.join(root, folder, f"page{number:06d}.html"), "wb") as out:
            out.write(data)
        blocks += with_block
        total += len(data)
    print(f"files={files} blocks={blocks} folders={len(paths)} bytes={total}")


def make_content(path):
    with open(path, "wb") as out:
        out.write(crlf(CONTENT_LINES))


def sed_replacement(data):
    """Escapes raw bytes for the right side of an s command run in the C locale."""
    out = bytearray()
    for byte in data:
        if byte in b"\\/&":
            out += b"\\"
        out.append(byte)
    return bytes(out)


def content_lines(content_path, trailing_empty_line):
    """The lines a run puts into each block, without their CR LF."""
    with open(content_path, "rb") as source:
        lines = source.read().split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if trailing_empty_line:
        lines.append(b"")
    return lines


def make_sed_script(path, content_path, trailing_empty_line):
    lines = content_lines(content_path, trailing_empty_line)
    start = b"/^" + encode(START) + b"\\r$/"
    end = b"/^" + encode(END) + b"\\r$/"
    appended = b"".join(b"\\n" + sed_replacement(line) + b"\\r" for line in lines)
    # Inside each start..end range: the start line gets the content lines after it, every
    # line before the end line goes.
    script = (
        start + b"," + end + b"{\n"
        + start + b"{\n"
        + b"s/$/" + appended + b"/\n"
        + b"b\n"
        + b"}\n"
        + end + b"!d\n"
        + b"}\n"
    )
    with open(path, "wb") as out:
        out.write(script)


# Bytes that stand for themselves in a perl string literal and in a regex; any other is escaped.
PLAIN = frozenset(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")


def perl_string(data):
    """A double-quoted perl literal of raw bytes, ASCII only, interpolating nothing."""
    return '"' + "".join(chr(byte) if byte in PLAIN else f"\\x{{{byte:02x}}}" for byte in data) + '"'


def make_perl_script(path, content_path, trailing_empty_line):
    block = b"".join(line + b"\r\n" for line in content_lines(content_path, trailing_empty_line))
    # Run with -0777 -pi, so $_ is a whole page. Like the sed program: after every line that is
    # exactly the start marker, everything up to the next line that is exactly the end marker
    # gives way to the content lines.
    script = (
        "BEGIN {\n"
        f"    $start = {perl_string(encode(START))};\n"
        f"    $end = {perl_string(encode(END))};\n"
        f"    $content = {perl_string(block)};\n"
        "}\n"
        "s/^\\Q$start\\E\\r\\n\\K.*?^(?=\\Q$end\\E\\r(?:\\n|\\z))/$content/gms;\n"
    )
    with open(path, "w", encoding="ascii") as out:
        out.write(script)


def regex_bytes(data):
    """A regex for raw bytes, written without relying on a list of the regex metacharacters."""
    return "".join(chr(byte) if byte in PLAIN else f"\\x{byte:02X}" for byte in data)


def replacement_text(text):
    """Text for sd's replacement: sd reads backslash escapes and $ references in it."""
    return text.replace("\\", "\\\\").replace("$", "$$")


def utf8_block(content_path, trailing_empty_line):
    """The content block as sd can be given it, and whether those are the content's own bytes."""
    block = b"".join(line + b"\r\n" for line in content_lines(content_path, trailing_empty_line))
    try:
        return block.decode("utf-8"), block
    except UnicodeDecodeError:
        return block.decode(ENCODING), block


def make_sd_args(path, content_path, trailing_empty_line):
    text, block = utf8_block(content_path, trailing_empty_line)
    # Without Unicode (-u) the pattern works on bytes, so `.` also takes the bytes of code page
    # 932 that are not UTF-8; m and s as in the perl program. sd has no look-ahead, so the
    # marker lines are captured and written back.
    pattern = (
        "(?ms-u)^(" + regex_bytes(encode(START)) + "\\r\\n).*?"
        + "^(" + regex_bytes(encode(END)) + "\\r(?:\\n|\\z))"
    )
    replacement = "${1}" + replacement_text(text) + "${2}"
    with open(path, "wb") as out:
        out.write(pattern.encode("utf-8") + b"\0" + replacement.encode("utf-8") + b"\0")
    print("exact" if text.encode("utf-8") == block else "utf8")


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in names)
    return found


def compare_utf8(expected_root, actual_root, content_path, trailing_empty_line):
    text, block = utf8_block(content_path, trailing_empty_line)
    transcoded = text.encode("utf-8")
    expected, actual = files_under(expected_root), files_under(actual_root)
    faults = [f"only in {expected_root}: {name}" for name in sorted(expected - actual)]
    faults += [f"only in {actual_root}: {name}" for name in sorted(actual - expected)]
    for name in sorted(expected & actual):
        with open(os.path.join(expected_root, name), "rb") as one, open(os.path.join(actual_root, name), "rb") as two:
            if one.read() != two.read().replace(transcoded, block):
                faults.append(f"differs: {name}")
    for fault in faults[:20]:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(f"{len(faults)} differences")
    print(f"files={len(expected)}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    tree = commands.add_parser("tree")
    tree.add_argument("root")
    tree.add_argument("--files", type=int, required=True)
    tree.add_argument("--folders", type=int)
    tree.add_argument("--seed", type=int, default=20240601)
    content = commands.add_parser("content")
    content.add_argument("path")
    for name in ("sed-script", "perl-script", "sd-args"):
        peer = commands.add_parser(name)
        peer.add_argument("path")
        peer.add_argument("--content", required=True)
        peer.add_argument("--trailing-empty-line", action="store_true")
    compare = commands.add_parser("compare-utf8")
    compare.add_argument("expected")
    compare.add_argument("actual")
    compare.add_argument("--content", required=True)
    compare.add_argument("--trailing-empty-line", action="store_true")
    args = parser.parse_args(argv)

    if args.command == "tree":
        folders = args.folders if args.folders else max(1, args.files * 7 // 100)
        make_tree(args.root, args.files, folders, args.seed)
    elif args.command == "content":
        make_content(args.path)
    elif args.command == "sed-script":
        make_sed_script(args.path, args.content, args.trailing_empty_line)
    elif args.command == "perl-script":
        make_perl_script(args.path, args.content, args.trailing_empty_line)
    elif args.command == "sd-args":
        make_sd_args(args.path, args.content, args.trailing_empty_line)
    else:
        compare_utf8(args.expected, args.actual, args.content, args.trailing_empty_line)


if __name__ == "__main__":
    main(sys.argv[1:])
