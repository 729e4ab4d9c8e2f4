// A note taken out of the trash, and the other windows told of it.
import { server } from '../server/api.js';
import { pageSource } from './model.js';
import { announceNote } from './sync.js';

export async function restoreNote(id) {
  const note = await server.restoreNote(id);
  announceNote('restored', note, pageSource);
  return note;
}
