#!/usr/bin/env bash
# Prints the configuration of a private D-Bus bus on which no service can be started (none is found by
# activation, so nothing of the machine's desktop starts) and every client may own any name and send
# anything. For dbus-daemon --config-file and dbus-run-session --config-file.
#
#   bus_config.sh TYPE ADDRESS
#
# TYPE: session or system; ADDRESS: where the bus listens, e.g. unix:path=FOLDER/bus.
set -euo pipefail
[ $# = 2 ] || { echo "usage: bus_config.sh session|system ADDRESS" >&2; exit 2; }
case $1 in
session | system) ;;
*) echo "bus_config.sh: the type is session or system, not $1" >&2; exit 2 ;;
esac
cat <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
