#!/usr/bin/env bash
# Writes a seed corpus for fuzz_terminal: typical shell and full-screen program output.
# Each seed starts with three bytes: width, height and split position selectors.
set -euo pipefail
out=${1:-corpus/terminal}
mkdir -p "$out"
seed() { printf '\x4f\x18\x07%b' "$2" > "$out/$1"; }
seed plain 'hello world\r\nsecond line\r\n'
seed utf8 'gr\xc3\xbc\xc3\x9fe \xe2\x82\xac \xf0\x9f\x98\x80\r\n'
seed sgr '\033[1;31mred\033[0m \033[38;5;202mx\033[48;2;1;2;3my\033[m\r\n'
seed cursor '\033[2J\033[H\033[5;10Hab\033[A\033[2Dc\033[K\033[1J\033[0J'
seed region '\033[3;7r\033[7H\n\n\033M\033[2L\033[3M\033[r'
seed insert '\033[4habc\033[4l\033[3@\033[2P'
seed alt '\033[?1049h\033[Hfull\033[?1049l\033[?47h\033[?47l'
seed tabs '\033[3g\033H\t\033[0g\tA\tB'
seed graphics '\033(0lqqk\r\nx  x\r\nmqqj\033(B'
seed osc '\033]0;title\007\033]2;t2\033\\\033]7;file://h/home/u\007'
seed wrap '\033[?7l0123456789012345678901234567890123456789\033[?7h0123456789012345678901234567890123456789'
seed save '\0337\033[10;10Hx\0338\033[?1048h\033[?1048l'
seed paste '\033[?2004h$ \033[?2004l\r\n'
seed da '\033[c\033[>c\033[6n\033#8'
