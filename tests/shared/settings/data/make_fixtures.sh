#!/usr/bin/env bash
# Makes the byte fixtures of the settings tests with tools outside our code:
# iconv for the text encodings, openssl for the DES bodies of the encrypted
# files. The outputs are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"

# The same document in every form: CR LF line ends, a blank line and one
# non-ASCII character (U+00E9).
printf '; sample\r\n[EQ_Setting]\r\nEQ_LastOnOff=1\r\nEQ_Name=Caf\xc3\xa9\r\n\r\n[LED_Setting]\r\nLED_LastMode=3\r\n' > body.utf8
cp body.utf8 sample_ansi.ini
{ printf '\xef\xbb\xbf'; cat body.utf8; } > sample_utf8.ini
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE body.utf8; } > sample_utf16le.ini
{ printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE body.utf8; } > sample_utf16be.ini
{ printf '\xff\xfe\x00\x00'; iconv -f UTF-8 -t UTF-32LE body.utf8; } > sample_utf32le.ini
{ printf '\x00\x00\xfe\xff'; iconv -f UTF-8 -t UTF-32BE body.utf8; } > sample_utf32be.ini
# A supplementary character as a surrogate pair in UTF-16BE.
{ printf '\xfe\xff'; printf '[S]\r\nK=\xf0\x9f\x98\x80\r\n' | iconv -f UTF-8 -t UTF-16BE; } > pair_utf16be.ini
rm body.utf8

# Encrypted: the marker, then DES-CBC (zero IV, PKCS #5) of the plain file.
marker='{65BB2052-271D-492E-8383-AA1847735C43}'
des() { openssl enc -des-cbc -K "$1" -iv 0000000000000000 -provider legacy -provider default; }
# The key "Velquin1".
{ printf '%s' "$marker"; des 56656c7175696e31 < sample_utf8.ini; } > encrypted_key8.ini
# A key of length 0: the all-zero DES key.
{ printf '%s' "$marker"; des 0000000000000000 < sample_utf16le.ini; } > encrypted_nokey.ini
# The 3-byte key "abc", filled up with zero bytes.
{ printf '%s' "$marker"; des 6162630000000000 < sample_ansi.ini; } > encrypted_key3.ini
