#!/usr/bin/env bash
# The names docs/GLOSSARY.md explains, read from the code, one a line:
#   tables and their columns (the shop database's src/core/sql/*.sql, the tables the
#   sources make themselves, head office's own tables in headoffice/migrate.sql), and the
#   windows: every Unit_* file and the TForm_* classes declared in them.
#   tools/glossary_names.sh [repository folder]            prints the names
#   tools/glossary_names.sh --check [repository folder]    fails naming those the glossary lacks
# A name counts as explained when it appears in the glossary quoted (`Name`).
set -euo pipefail
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
root=${1:-"$(dirname "$(readlink -f "$0")")/.."}
cd "$root"

names() {
  # CREATE TABLE statements, in SQL files and in the sources' string literals. Tables in
  # head office's upload schema repeat the shop's; lower-case head-office tables have
  # English column names; a *_New table is a step of an upgrade.
  {
    cat src/core/sql/*.sql headoffice/migrate.sql
    find src -name '*.cpp' -print0 | xargs -0 cat |
      perl -0777 -pe 's/"\s*\n\s*(QStringLiteral\()?"//g'
  } | perl -0777 -ne '
    while (/CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?([A-Za-z_][A-Za-z0-9_.]*)\s*\(/gi) {
      my $table = $1;
      my $start = pos();
      next if $table =~ /^upload\./i or $table =~ /_New$/;
      print "$table\n";
      next if $table !~ /[A-Z]/;
      # The column list: up to the parenthesis that closes the statement.
      my ($depth, $i, $body) = (1, $start, "");
      while ($depth > 0 && $i < length) {
        my $c = substr($_, $i++, 1);
        $depth++ if $c eq "(";
        $depth-- if $c eq ")";
        $body .= $c if $depth > 0;
      }
      $body =~ s/--[^\n]*//g;
      $body =~ s/\([^()]*\)//g;
      for my $part (split /,/, $body) {
        next unless $part =~ /^\s*("?)([A-Za-z_][A-Za-z0-9_]*)"?/;
        my ($quoted, $column) = ($1, $2);
        next if !$quoted && $column =~ /^(PRIMARY|UNIQUE|FOREIGN|CHECK|CONSTRAINT)$/i;
        print "$column\n";
      }
    }'
  # Windows.
  find src -name 'Unit_*.h' -printf '%f\n' | sed 's/\.h$//'
  find src -name 'Unit_*.h' -print0 | xargs -0 grep -ho 'class TForm_[A-Za-z0-9_]*' | sed 's/^class //'
}

list=$(names | sort -u)
if [ "$check" -eq 0 ]; then
  printf '%s\n' "$list"
  exit 0
fi

glossary=docs/GLOSSARY.md
[ -f "$glossary" ] || { echo "$glossary is missing"; exit 1; }
# One pass: the names quoted in the glossary, then those of the code not among them.
printf '%s\n' "$list" | awk -v glossary="$glossary" '
  BEGIN {
    while ((getline line < glossary) > 0)
      while (match(line, /`[^`]+`/)) {
        quoted[substr(line, RSTART + 1, RLENGTH - 2)] = 1
        line = substr(line, RSTART + RLENGTH)
      }
  }
  { total++; if (!($0 in quoted)) { print glossary " does not explain " $0; missing++ } }
  END {
    if (missing) { print missing " of " total " names of the code are not in " glossary; exit 1 }
    print "all " total " names of the code are in " glossary
  }'
