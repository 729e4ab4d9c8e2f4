// An attachment as people read it: a recording by when it was made (its stored name holds the
// recording's internal id), any other file by its own name; which ones play in the page, and a
// length as a clock shows it.
import { t } from '../i18n/i18n.js';

const RECORDING = /^(meeting|recovered)-[^/]+\.(m4a|webm|mp4|ogg|opus)$/i;
const PLAYABLE = /\.(m4a|mp4|webm|weba|mp3|ogg|oga|opus|wav|flac|aac)$/i;

export function attachmentLabel(item) {
  if (!RECORDING.test(item.name)) return item.name;
  const made = new Date(item.created_at);
  return t('attach.recording', { time: Number.isNaN(made.getTime()) ? '' : made.toLocaleString() }).trim();
}

export const isPlayable = (item) => PLAYABLE.test(item.name) && typeof item.url === 'string';

// "0:07", "12:30", "1:02:03"; nothing for a length the media element does not know.
export function formatDuration(seconds) {
  if (!Number.isFinite(seconds) || seconds < 0) return '';
  const whole = Math.round(seconds);
  const [h, m, s] = [Math.floor(whole / 3600), Math.floor((whole % 3600) / 60), whole % 60];
  const two = (n) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}
