#!/usr/bin/env bash
# A default DivX job (two passes at 768 kbit/s to 480 x 272, mencoder's MP3 sound, the muxer) timed against
# ffmpeg's two passes at the same size and bitrate, on a few cores (taskset), and the job's picture
# judged against its source (PSNR) and by its size. Runs the build's tools directly, as the batch
# lines do, in paired rounds (the order rotates), and prints each round and the medians.
#
# usage: job_time_bench.sh [--build DIR] [--cores LIST] [--seconds N] [--runs N] [--source FILE]
#   --cores   the cores to run on (taskset list, default 0,1)
#   --seconds the length of the made source (default 120; 25 fps, noisy moving picture)
#   --size    its size (default 854x480)
#   --runs    paired rounds (default 3)
#   --variants the variants to time (default "before after ffmpeg"; also "bicubic")
#
# Variants:
#   before  both passes with lanczos (-sws 9), one thread: the job as it was
#   after   both passes with lanczos, the job's share of the cores (QUILLMARK_THREADS): the job as it runs
#   bicubic as after, but the first pass scaled with bicubic (-sws 2)
#   ffmpeg  ffmpeg's two passes (mpeg4, the same size and bitrate, MP3 sound in the second), its own threads
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build cores=0,1 seconds=120 size=854x480 runs=3 source= variants="before after ffmpeg"
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2;;
    --cores) cores=$2; shift 2;;
    --seconds) seconds=$2; shift 2;;
    --size) size=$2; shift 2;;
    --runs) runs=$2; shift 2;;
    --source) source=$2; shift 2;;
    --variants) variants=$2; shift 2;;
    *) echo "unknown option $1" >&2; exit 2;;
  esac
done
export QUILLMARK_TEST_GUARD=1
enc=$build/apps/mencoder/mencoder.exe mux=$build/apps/pmp_muxer/pmp_muxer.exe
work=$(mktemp -d /tmp/qm-job-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
ncores=$(taskset -c "$cores" nproc)
if [ -z "$source" ]; then
  source=$work/source.mp4
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds,noise=alls=12:allf=t" \
    -f lavfi -i "sine=frequency=600:beep_factor=4:sample_rate=48000:duration=$seconds" \
    -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 128k "$source"
fi
vf="scale=480:272,harddup"
lavc="vcodec=mpeg4"
opts="turbo:vhq:vmax_b_frames=0"

job() {  # job NAME SWS1 THREADS
  local d=$work/$1 log
  mkdir -p "$d"
  log=$d/divx2pass.log
  QUILLMARK_THREADS=$3 taskset -c "$cores" "$enc" -sws "$2" -passlogfile "$log" -vf $vf -ovc lavc \
    -lavcopts $lavc:vpass=1:$opts -nosound "$source" -o NUL: 2> "$d/video.log" > /dev/null
  QUILLMARK_THREADS=$3 taskset -c "$cores" "$enc" -sws 9 -passlogfile "$log" -vf $vf -ovc lavc \
    -lavcopts $lavc:vpass=2:vbitrate=768:vhq:vmax_b_frames=0 -nosound "$source" -o "$d/v.avi" 2>> "$d/video.log" > /dev/null
  QUILLMARK_THREADS=$3 taskset -c "$cores" "$enc" "$source" -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:vbr=3:br=112 \
    -ovc frameno -of rawaudio -o "$d/a.mp3" 2> "$d/sound.log" > /dev/null
  taskset -c "$cores" "$mux" -v "$d/v.avi" -a "$d/a.mp3" -o "$d/out.pmp" > /dev/null 2>&1
}

ffjob() {
  local d=$work/ffmpeg
  mkdir -p "$d"
  (cd "$d" && taskset -c "$cores" ffmpeg -nostdin -v error -y -i "$source" -vf scale=480:272 -c:v mpeg4 -b:v 768k \
     -bf 0 -pass 1 -an -f null - &&
   taskset -c "$cores" ffmpeg -nostdin -v error -y -i "$source" -vf scale=480:272 -c:v mpeg4 -b:v 768k -bf 0 -pass 2 \
     -c:a libmp3lame -b:a 112k -ar 44100 out.avi)
}

now() { date +%s.%N; }
declare -A times
read -r -a order <<< "$variants"
n=${#order[@]}
for ((r = 0; r < runs; r++)); do
  line="round $((r + 1)):"
  for ((k = 0; k < n; k++)); do
    v=${order[$(((k + r) % n))]}
    t0=$(now)
    case $v in
      before) job before 9 1;;
      after) job after 9 "$ncores";;
      bicubic) job bicubic 2 "$ncores";;
      ffmpeg) ffjob;;
    esac
    t=$(echo "$(now) - $t0" | bc)
    times[$v]="${times[$v]:-} $t"
    line="$line $v $(printf %.2f "$t") s"
  done
  echo "$line"
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
psnr() {  # the PMP's picture against the source scaled with lanczos to the same size
  ffmpeg -nostdin -i "$1" -i "$source" -filter_complex "[1:v]scale=480:272:flags=lanczos[ref];[0:v][ref]psnr" -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.]*\).*/\1/p' | tail -1
}
echo "cores: $cores ($ncores), source: $source"
for v in "${order[@]}"; do
  m=$(median <<< "${times[$v]}")
  line="$v: median $m s"
  [ -n "${times[ffmpeg]:-}" ] && [ "$v" != ffmpeg ] && line="$line, $(echo "scale=3; $m / $(median <<< "${times[ffmpeg]}")" | bc) x ffmpeg"
  [ -n "${times[before]:-}" ] && [ "$v" != before ] && [ "$v" != ffmpeg ] && line="$line, $(echo "scale=3; $m / $(median <<< "${times[before]}")" | bc) x before"
  [ "$v" != ffmpeg ] && line="$line; PMP $(stat -c %s "$work/$v/out.pmp") bytes, video $(stat -c %s "$work/$v/v.avi") bytes, PSNR $(psnr "$work/$v/out.pmp") dB"
  echo "$line"
done
