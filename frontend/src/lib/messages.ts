// The command messages this page sends on the control socket.
import { stripKey, type ControlKey } from './control_key';

export type Entity = 'input' | 'digital' | 'fx_return' | 'aux' | 'master_l' | 'master_r' | 'dca';

export interface Target {
  entity: Entity;
  index: number;
}

export type CommandMessage = Record<string, unknown> & { type: string };

function stamp(message: CommandMessage, live: boolean, requestId: string): CommandMessage {
  if (live) message.live = true;
  else message.live = false;
  message.request_id = requestId;
  return message;
}

export function controlMessage(
  target: Target,
  action: string,
  value: unknown,
  live: boolean,
  requestId: string,
): CommandMessage {
  return stamp({ type: 'control', entity: target.entity, index: target.index, action, value }, live, requestId);
}

export function sendMessage(target: Target, aux: number, db: number, live: boolean, requestId: string): CommandMessage {
  return stamp({ type: 'send', entity: target.entity, index: target.index, bus: `AUX${aux}`, value: db }, live, requestId);
}

export function sendPreMessage(target: Target, aux: number, pre: boolean, requestId: string): CommandMessage {
  return stamp({ type: 'send_pre', entity: target.entity, index: target.index, bus: `AUX${aux}`, value: pre }, false, requestId);
}

export function sceneCallMessage(scene: number, requestId: string): CommandMessage {
  return stamp({ type: 'scene', action: 'call', index: scene }, false, requestId);
}

// Keys that name one control of one strip, shared by the optimistic values and the state.
export function controlKey(target: Target, action: string): ControlKey {
  return stripKey(target, action);
}

export function sendKey(target: Target, aux: number): ControlKey {
  return stripKey(target, `aux.${aux - 1}`);
}

export function sendPreKey(target: Target, aux: number): ControlKey {
  return stripKey(target, `aux_pre.${aux - 1}`);
}
