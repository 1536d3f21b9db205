# The chart of scripts/bench: secured event latency and throughput by the
# number of connections, beside the floors of the same run.
#   gnuplot -e "data='chart.dat'; out='chart.png'" -e "load 'chart-floors.gp'" bench-chart.gp
# data: connections, median µs, p99 µs, events/s; the floors file sets
# latency_floor, throughput_floor, echo_floor and cpu_ceiling (the events per
# second the machine's cores allow at the CPU time an event took on 16
# connections).
set terminal pngcairo size 1200,480 font "Liberation Sans,11"
set output out
set multiplot layout 1,2 title "Secured events under Wine on this machine, against the floors of the same run"
set logscale x 2
set xrange [0.8:20]
set xtics ("1" 1, "4" 4, "16" 16)
set xlabel "connections at once"
set grid ytics
set key top left opaque

set title "Round-trip latency"
set ylabel "µs (logarithmic)"
set logscale y
set yrange [100:*]
plot data using 1:2 with linespoints lw 2 pt 7 title "median", \
     data using 1:3 with linespoints lw 2 pt 5 title "99th percentile", \
     latency_floor with lines dt 2 lw 2 title "floor: echo + the event's log lines", \
     echo_floor with lines dt 3 lw 2 title "loopback echo"

set title "Throughput"
set ylabel "events per second"
unset logscale y
set yrange [0:*]
set key center right opaque
plot data using 1:4 with linespoints lw 2 pt 7 title "events/s", \
     throughput_floor with lines dt 2 lw 2 title "floor: log lines/s / lines per event", \
     0.8 * throughput_floor with lines dt 3 lw 2 lc rgb "#2f6f9f" title "80 % of the floor", \
     cpu_ceiling with lines dt 4 lw 2 title "all cores busy at the CPU time per event"
unset multiplot
