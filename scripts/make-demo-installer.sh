#!/usr/bin/env bash
# Writes a tiny DOS .EXE to $1: it prints "Tabrivant installer (demo): nothing to install."
# and ends. An MZ header of two paragraphs, then 16-bit code:
#   push cs / pop ds / mov dx, msg / mov ah, 9 / int 21h / mov ax, 4C00h / int 21h / msg ...$
set -euo pipefail
out=$1
message='Tabrivant installer (demo): nothing to install.\r\n$'
code='\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x00\x4c\xcd\x21'
body_len=$(( 14 + $(printf "$message" | wc -c) ))
total=$(( 32 + body_len ))
lo() { printf '\\x%02x\\x%02x' $(( $1 & 255 )) $(( ($1 >> 8) & 255 )); }
pages=$(( (total + 511) / 512 )); last=$(( total % 512 ))
{
  printf 'MZ'
  printf "$(lo $last)$(lo $pages)"          # bytes in last page, pages
  printf "$(lo 0)$(lo 2)"                   # relocations, header paragraphs
  printf "$(lo 16)$(lo 65535)"              # min / max extra paragraphs
  printf "$(lo 0)$(lo 256)"                 # SS, SP
  printf "$(lo 0)$(lo 0)$(lo 0)"            # checksum, IP, CS
  printf "$(lo 28)$(lo 0)"                  # relocation table offset, overlay
  printf '\x00\x00\x00\x00'                 # pad the header to 32 bytes
  printf "$code"
  printf "$message"
} > "$out"
