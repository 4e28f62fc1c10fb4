// The review protocol's schema, for tests on both sides of it: the app's own and the real service's.
import Ajv from 'ajv';
import schema from '../../../protocol/review.schema.json';

export type ProtocolPart = 'submission' | 'submissionAnswer' | 'statusAnswer' | 'result' | 'refusal';

const ajv = new Ajv({ allErrors: true });
ajv.addSchema(schema, 'review');

/** "No errors" when the value conforms to the part of the protocol, else what is wrong, by path. */
export function protocolErrors(part: ProtocolPart, value: unknown): string {
  const validate = ajv.getSchema(`review#/definitions/${part}`);
  if (!validate) throw new Error(`the protocol has no part ${part}`);
  validate(value);
  return ajv.errorsText(validate.errors);
}
